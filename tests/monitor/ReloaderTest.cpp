// The reload steps: each one run, every failure told and the result exported; the modems step
// gathering the command line's addresses and the file's modems of the shard, and applying
// the change to the loop and the collector; a file that is refused leaving both as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "monitor/Collector.h"
#include "monitor/Credentials.h"
#include "monitor/FleetReload.h"
#include "monitor/Log.h"
#include "monitor/MetricsExporter.h"
#include "monitor/Shard.h"
#include "tests/dialogs/TempDir.h"

using monitor::FleetModem;

namespace {

// What was written to a stream, read back.
std::string TextOf(std::FILE* file) {
  (void)std::fflush(file);
  // A stream that was written to must be flushed or repositioned before it is read, and the text
  // starts at its beginning.
  std::rewind(file);
  std::string text;
  // `c` is an int so that EOF stays distinct from the byte 0xFF.
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  return text;
}

// The line break makes the match end where the line ends: "successful 1" would not be found in
// "successful 10". The start of the line is not checked.
bool Has(const std::string& text, const std::string& line) {
  return text.find(line + "\n") != std::string::npos;
}

// Each step told, a failure as an error in the structured log; the exporter's metric is 0
// while a step fails.
TEST(Reloader, RunsEveryStepAndExportsWhetherAllTookTheirFiles) {
  // The fixed clock set below, 1797847200000 ms, is printed as this time, so the structured lines
  // can be compared as whole text.
  const std::string ts = "ts=2026-12-21T10:00:00.000Z ";
  // `told` covers two runs: in the first the second step fails, in the second both succeed, which
  // makes four lines. Both rows describe the same events, once as plain text and once as logfmt.
  const struct {
    bool structured;
    std::string told;
  } cases[] = {{false,
                "prog: reloaded: first: fine\nprog: reload failed: second: broken\n"
                "prog: reloaded: first: fine\nprog: reloaded: second: fine\n"},
               {true, ts + "level=info msg=reloaded detail=\"first: fine\"\n" + ts +
                          "level=error msg=\"reload failed\" detail=\"second: broken\"\n" + ts +
                          "level=info msg=reloaded detail=\"first: fine\"\n" + ts +
                          "level=info msg=reloaded detail=\"second: fine\"\n"}};
  for (const auto& c : cases) {
    std::string error;
    auto exporter = monitor::MetricsExporter::Start("127.0.0.1:0", &error);
    ASSERT_TRUE(exporter) << error;
    std::FILE* err = std::tmpfile();
    monitor::Logger log(err);
    log.SetClock([] { return std::int64_t{1797847200000}; });
    if (c.structured) log.Structure(monitor::LogLevel::kInfo, monitor::LogFormat::kLogfmt);
    monitor::Reloader reloader("prog", exporter.get(), log);
    EXPECT_TRUE(reloader.Run()) << "no step: nothing to fail";
    bool secondFails = true;
    int runs = 0;
    reloader.Add([&](std::string* message) {
      ++runs;
      *message = "first: fine";
      return true;
    });
    // The step reads `secondFails` by reference, so the same registered step fails in the first
    // run and succeeds in the second.
    reloader.Add([&](std::string* message) {
      ++runs;
      *message = secondFails ? "second: broken" : "second: fine";
      return !secondFails;
    });
    EXPECT_FALSE(reloader.Run());
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(Has(exporter->Text(), "savro_config_last_reload_successful 0"));
    secondFails = false;
    EXPECT_TRUE(reloader.Run());
    // The metric follows the latest run and goes back to 1 once all steps succeed; an earlier
    // failure does not stick.
    EXPECT_TRUE(Has(exporter->Text(), "savro_config_last_reload_successful 1"));
    EXPECT_EQ(TextOf(err), c.told);
    (void)std::fclose(err);
  }
}

// Keeps the order of the modems, so the comparisons below check the order as well as the names.
std::vector<std::string> NamesOf(const std::vector<FleetModem>& modems) {
  std::vector<std::string> names;
  for (const FleetModem& m : modems) names.push_back(m.name);
  return names;
}

TEST(Reloader, GathersTheAddressesAndTheModemsOfTheShard) {
  TempDir dir;
  monitor::ModemSource source;
  source.addresses = {"127.0.0.1:2100"};
  source.modemsFile = dir.Write("modems.txt",
                                "127.0.0.1:2101 north-dish\n"
                                "127.0.0.1:2102 south-dish user=ops\n"
                                "127.0.0.1:2103 sim-3\n");
  std::vector<FleetModem> modems;
  std::string error;
  ASSERT_TRUE(monitor::GatherModems(source, &modems, &error)) << error;
  // The command line's addresses come first, then the file's modems in the order of their lines.
  EXPECT_EQ(NamesOf(modems),
            (std::vector<std::string>{"127.0.0.1:2100", "north-dish", "south-dish", "sim-3"}));
  EXPECT_EQ(modems[2].user, "ops");
  // Shard 3 of 4 holds north-dish alone of the three (ShardTest pins them); the command
  // line's address stays.
  source.shard = {3, 4};
  // The same vector is passed again: a successful gathering replaces its content, so the four
  // names from before must not show up.
  ASSERT_TRUE(monitor::GatherModems(source, &modems, &error)) << error;
  EXPECT_EQ(NamesOf(modems), (std::vector<std::string>{"127.0.0.1:2100", "north-dish"}));
  // Shard 4 holds the two modems that shard 3 left out, so each name of the file falls to one of
  // the two shards, while the command line's address is in both results.
  source.shard = {4, 4};
  ASSERT_TRUE(monitor::GatherModems(source, &modems, &error)) << error;
  EXPECT_EQ(NamesOf(modems), (std::vector<std::string>{"127.0.0.1:2100", "south-dish", "sim-3"}));
  // The command line now gives as an address what the file uses as a name, and shard 4 holds that
  // modem. Names must be unique across both sources, not just within the file.
  source.addresses = {"sim-3"};
  EXPECT_FALSE(monitor::GatherModems(source, &modems, &error));
  EXPECT_EQ(error, "--modems: modem name used twice: sim-3");
  EXPECT_EQ(modems.size(), 3u) << "a refused list changes nothing";
}

// Ignores all that the loop reports. The loop needs a listener to be constructed, but this test
// looks only at its list of modems.
struct Quiet : monitor::FleetListener {
  void Frame(std::size_t, const unsigned char*, std::size_t, std::int64_t) override {}
  void Failed(std::size_t, monitor::FailureReason, DWORD, const char*) override {}
  void Up(std::size_t, bool) override {}
};

TEST(Reloader, TheModemsStepAppliesTheFileOrKeepsWhatItHad) {
  TempDir dir;
  std::string error;
  auto exporter = monitor::MetricsExporter::Start("127.0.0.1:0", &error);
  ASSERT_TRUE(exporter) << error;
  std::FILE* sink = std::tmpfile();
  monitor::ModemSource source;
  source.modemsFile = dir.Write("modems.txt", "127.0.0.1:2101 a\n127.0.0.1:2102 b\n");
  source.credentialsFile = dir.Write("credentials", "a pw\n");
  // The credentials file must be readable by its owner alone; the 0644 case further down shows the
  // refusal.
  ASSERT_EQ(::chmod(source.credentialsFile.c_str(), 0600), 0);
  std::vector<FleetModem> modems;
  ASSERT_TRUE(monitor::GatherModems(source, &modems, &error)) << error;
  monitor::CollectorOptions options;
  options.columns = {false, true, false};
  // The collector and the loop are built from the same vector, so both begin with a in slot 0 and
  // b in slot 1. The step has to change them together to keep the slots in agreement.
  monitor::Collector collector(modems, options, exporter.get(), nullptr, sink, sink);
  Quiet quiet;
  monitor::FleetLoop loop(modems, {}, quiet);  // never run: no connection is made
  const monitor::Reloader::Step step = monitor::FleetReloadStep(source, -1, loop, collector);

  // The file is rewritten after the step was made: the step reads it when called, not when
  // created. Compared with a and b, the new list adds c and d, drops a and keeps b.
  dir.Write("modems.txt", "127.0.0.1:2102 b\n127.0.0.1:2103 c\n127.0.0.1:2104 d\n");
  std::string message;
  ASSERT_TRUE(step(&message)) << message;
  EXPECT_EQ(message, source.modemsFile + ": 2 added, 1 removed, 1 unchanged");
  ASSERT_EQ(loop.Modems().size(), 3u);
  // Slots do not follow the order of the file, which lists b first. The first new modem, c, takes
  // slot 0, which a left, and d goes to the end.
  EXPECT_EQ(loop.Modems()[0]->name, "c") << "the freed slot";
  EXPECT_EQ(loop.Modems()[1]->name, "b") << "the modem that stays keeps its slot";
  EXPECT_EQ(loop.Modems()[2]->name, "d");
  std::string text = exporter->Text();
  EXPECT_EQ(text.find("modem=\"a\""), std::string::npos) << text;
  // The new modem is exported as down at once, before any connection to it was tried.
  EXPECT_NE(text.find("savro_modem_up{modem=\"d\"} 0"), std::string::npos) << text;

  // A refused modems file, credentials others may read, too many modems for the open files:
  // each keeps the fleet as it is.
  dir.Write("modems.txt", "127.0.0.1:2102 b\nnot-an-address:0 e\n");
  // The first line of the file is good, but the list is taken whole or not at all.
  EXPECT_FALSE(step(&message));
  EXPECT_EQ(message, "--modems: " + source.modemsFile +
                         ": line 2: not an address (host, host:port or [v6]:port): "
                         "not-an-address:0; the 3 modems watched stay as they were");
  // The modems file is valid again, so that only the credentials' permissions can cause the
  // refusal.
  dir.Write("modems.txt", "127.0.0.1:2102 b\n");
  ASSERT_EQ(::chmod(source.credentialsFile.c_str(), 0644), 0);
  EXPECT_FALSE(step(&message));
  // rfind with position 0 tests for a prefix; the rest of the message is left open.
  EXPECT_EQ(message.rfind("--credentials: " + source.credentialsFile + ": permissions 0644", 0), 0u)
      << message;
  ASSERT_EQ(::chmod(source.credentialsFile.c_str(), 0600), 0);
  // The limit of 66 lies just under the 70 open files that two modems are reckoned to need.
  const monitor::Reloader::Step tight = monitor::FleetReloadStep(source, 66, loop, collector);
  dir.Write("modems.txt", "127.0.0.1:2102 b\n127.0.0.1:2103 c\n");
  EXPECT_FALSE(tight(&message));
  EXPECT_EQ(message,
            "2 modems need about 70 open files; the limit is 66; the 3 modems watched stay as "
            "they were");
  // The metrics endpoint's connections count too.
  const monitor::Reloader::Step served =
      monitor::FleetReloadStep(source, 100, loop, collector, 512);
  EXPECT_FALSE(served(&message));
  EXPECT_EQ(message,
            "2 modems and the metrics endpoint's 512 connections need about 582 open files; the "
            "limit is 100; the 3 modems watched stay as they were");
  // The file now lists two modems, yet the three of the last accepted file remain in the loop and
  // in the metrics.
  EXPECT_EQ(loop.ModemCount(), 3u);
  text = exporter->Text();
  EXPECT_NE(text.find("savro_modem_up{modem=\"d\"} 0"), std::string::npos) << text;
  (void)std::fclose(sink);
}

}  // namespace
