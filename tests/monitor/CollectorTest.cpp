// The collector between the fleet loop and the outputs: the line of each modem's frame (TSV
// with the modem's name, or JSON with the analysis figures), its bytes kept under --save
// with frames.tsv, the exporter's counters and failures, the history's rows, and the count
// that ends a run.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "monitor/Collector.h"
#include "monitor/FleetChange.h"
#include "monitor/FrameDecoder.h"
#include "monitor/HistoryWriter.h"
#include "monitor/Log.h"
#include "tests/monitor/Captured.h"
#include "monitor/MetricsExporter.h"
#include "platform/LastError.h"
#include "tools/ToolCli.h"
#include "tests/dialogs/TempDir.h"

using monitor::Collector;
using monitor::CollectorOptions;
using monitor::FailureReason;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Frame(const char* name) {
  return ReadAll(std::string(SAVRO_SOURCE_DIR) + "/tests/data/" + name + ".bin");
}

const unsigned char* Bytes(const std::string& frame) {
  return reinterpret_cast<const unsigned char*>(frame.data());
}

std::vector<monitor::FleetModem> TwoModems() {
  return {{"north", "127.0.0.1:2101"}, {"south/dish", "127.0.0.1:2102"}};
}

// The lines of several modems (with the modem's name), up to `count` frames each.
CollectorOptions Named(long long count = -1) {
  CollectorOptions options;
  options.columns = {false, true, false};
  options.count = count;
  return options;
}

// An exporter of the test's own, on a port the system picks.
std::unique_ptr<monitor::MetricsExporter> StartExporter() {
  std::string error;
  auto exporter = monitor::MetricsExporter::Start("127.0.0.1:0", &error);
  EXPECT_TRUE(exporter) << error;
  return exporter;
}

TEST(Collector, TsvLinesNameTheModemAndNumberEachModemsFramesFromOne) {
  Captured out, err;
  CollectorOptions options;
  options.columns = {false, true, false};
  Collector collector(TwoModems(), options, nullptr, nullptr, out.file, err.file);
  collector.PrintHeader();
  const std::string qpsk = Frame("ptv-380-qpsk"), none = Frame("ptv-380-none");
  collector.Frame(0, Bytes(qpsk), qpsk.size(), 12);
  collector.Frame(1, Bytes(none), none.size(), 12);
  collector.Frame(0, Bytes(none), none.size(), 12);
  const std::regex expected(
      "modem\tframe\tmodel\tmodulation\tevm\n"
      "north\t1\tPTV-380\tQPSK\t[0-9]+\\.[0-9]{4}\n"
      "south/dish\t1\tPTV-380\tNONE\t-\n"
      "north\t2\tPTV-380\tNONE\t-\n");
  EXPECT_TRUE(std::regex_match(out.Text(), expected)) << out.Text();
  EXPECT_EQ(err.Text(), "");
}

TEST(Collector, JsonLinesCarryTheAnalysisFiguresOfAConstellationOnly) {
  Captured out, err;
  CollectorOptions options;
  options.json = true;
  Collector collector(TwoModems(), options, nullptr, nullptr, out.file, err.file);
  const std::string qpsk = Frame("ptv-mz-qpsk"), none = Frame("ptv-mz-none");
  collector.Frame(1, Bytes(qpsk), qpsk.size(), 12);
  collector.Frame(1, Bytes(none), none.size(), 12);
  std::istringstream lines(out.Text());
  std::string first, second;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(std::regex_match(
      first,
      std::regex("\\{\"time\":\"[0-9-]{10}T[0-9:]{8}\\.[0-9]{3}Z\",\"modem\":\"south/dish\","
                 "\"frame\":1,\"model\":\"PTV-Mz\",\"modulation\":\"QPSK\",\"evm_db\":[0-9.]+,"
                 "\"evm_pct\":[0-9.e-]+,\"mer_db\":[0-9.]+,.*\"clipped\":[0-9]+\\}")))
      << first;
  EXPECT_NE(second.find("\"modulation\":\"NONE\",\"evm_db\":null,\"clipped\":"), std::string::npos)
      << second;
  EXPECT_EQ(second.find("mer_db"), std::string::npos) << second;
}

TEST(Collector, SavesEachModemsFramesInAFolderOfItsOwnWithTheirTimes) {
  TempDir dir;
  Captured out, err;
  CollectorOptions options;
  options.columns = {false, true, false};
  options.saveDir = dir.path + "/frames";
  Collector collector(TwoModems(), options, nullptr, nullptr, out.file, err.file);
  EXPECT_EQ(collector.SaveFolder(1), dir.path + "/frames/south_dish");
  const std::string a = Frame("rdx-7310-8psk"), b = Frame("rdx-7310-16qam");
  collector.Frame(0, Bytes(a), a.size(), 5);
  collector.Frame(1, Bytes(b), b.size(), 5);
  collector.Frame(0, Bytes(b), b.size(), 5);
  EXPECT_EQ(ReadAll(dir.path + "/frames/north/frame-000001.bin"), a);
  EXPECT_EQ(ReadAll(dir.path + "/frames/north/frame-000002.bin"), b);
  EXPECT_EQ(ReadAll(dir.path + "/frames/south_dish/frame-000001.bin"), b);
  const std::regex index(
      "path\ttime\nframe-000001\\.bin\t[0-9T:.-]{23}Z\nframe-000002\\.bin\t[0-9T:.-]{23}Z\n");
  EXPECT_TRUE(std::regex_match(ReadAll(dir.path + "/frames/north/frames.tsv"), index));
  EXPECT_FALSE(collector.SaveFailed());
}

// A second run into the same folder goes on after the highest frame there, as frames.tsv
// goes on: nothing of the first run is overwritten. Each modem's folder counts by itself,
// and names that are not a frame's do not count.
TEST(Collector, ASecondRunNumbersItsFramesOnAfterTheFramesOfTheFirst) {
  TempDir dir;
  Captured out, err;
  const std::string a = Frame("rdx-7310-8psk"), b = Frame("rdx-7310-16qam");
  CollectorOptions one;
  one.saveDir = dir.path + "/one";
  for (const std::string* frame : {&a, &b}) {
    Collector run({{"127.0.0.1:2101", "127.0.0.1:2101"}}, one, nullptr, nullptr, out.file,
                  err.file);
    run.Frame(0, Bytes(*frame), frame->size(), 5);
    run.Frame(0, Bytes(*frame), frame->size(), 5);
  }
  EXPECT_TRUE(ReadAll(dir.path + "/one/frame-000001.bin") == a)
      << dir.path + "/one/frame-000001.bin";
  EXPECT_TRUE(ReadAll(dir.path + "/one/frame-000002.bin") == a)
      << dir.path + "/one/frame-000002.bin";
  EXPECT_TRUE(ReadAll(dir.path + "/one/frame-000003.bin") == b)
      << dir.path + "/one/frame-000003.bin";
  EXPECT_TRUE(ReadAll(dir.path + "/one/frame-000004.bin") == b)
      << dir.path + "/one/frame-000004.bin";
  const std::regex index("path\ttime\n(frame-00000[1-4]\\.bin\t[0-9T:.-]{23}Z\n){4}");
  const std::string tsv = ReadAll(dir.path + "/one/frames.tsv");
  EXPECT_TRUE(std::regex_match(tsv, index)) << tsv;
  EXPECT_NE(tsv.find("frame-000004.bin"), std::string::npos) << tsv;

  CollectorOptions several;
  several.columns = {false, true, false};
  several.saveDir = dir.path + "/fleet";
  std::filesystem::create_directories(dir.path + "/fleet/north");
  for (const char* name : {"frame-000007.bin", "frame-1000002.bin.part", "frame-12x.bin",
                           "frame-.bin", "frame-000099.tsv", "other-000050.bin"}) {
    std::ofstream(dir.path + "/fleet/north/" + name) << "before";
  }
  Collector fleet(TwoModems(), several, nullptr, nullptr, out.file, err.file);
  fleet.Frame(0, Bytes(a), a.size(), 5);
  fleet.Frame(1, Bytes(b), b.size(), 5);
  EXPECT_TRUE(ReadAll(dir.path + "/fleet/north/frame-000007.bin") == "before")
      << dir.path + "/fleet/north/frame-000007.bin";
  EXPECT_TRUE(ReadAll(dir.path + "/fleet/north/frame-000008.bin") == a)
      << dir.path + "/fleet/north/frame-000008.bin";
  EXPECT_TRUE(ReadAll(dir.path + "/fleet/south_dish/frame-000001.bin") == b)
      << dir.path + "/fleet/south_dish/frame-000001.bin";
  EXPECT_FALSE(fleet.SaveFailed());
  EXPECT_EQ(err.Text(), "");
}

TEST(Collector, OneModemSavesIntoTheFolderItselfAndTellsAFrameItCannotWrite) {
  TempDir dir;
  Captured out, err;
  CollectorOptions options;
  options.saveDir = dir.path;
  Collector collector({{"127.0.0.1:2101", "127.0.0.1:2101"}}, options, nullptr, nullptr, out.file,
                      err.file);
  const std::string a = Frame("rdx-7310-8psk");
  collector.Frame(0, Bytes(a), a.size(), 5);
  EXPECT_EQ(ReadAll(dir.path + "/frame-000001.bin"), a);
  std::filesystem::create_directory(dir.path + "/frame-000002.bin");  // in the way of the next
  collector.Frame(0, Bytes(a), a.size(), 5);
  EXPECT_TRUE(collector.SaveFailed());
  EXPECT_NE(err.Text().find("cannot write " + dir.path + "/frame-000002.bin"), std::string::npos);
}

// Each failure is told in the words of the reason it is counted by. A file that is not a
// frame leaves the conversation in step: it is told by the reason alone, not as a lost
// connection; a broken conversation shows the server's reply that broke it.
TEST(Collector, TellsEachFailureByTheReasonItIsCountedBy) {
  Captured out, err;
  Collector collector(TwoModems(), {}, nullptr, nullptr, out.file, err.file);
  collector.Up(0, true);
  collector.Failed(0, FailureReason::kNotAFrame, plat::ERROR_SUCCESS, "");
  collector.Failed(0, FailureReason::kBrokenConversation, plat::ERROR_FTP_DROPPED,
                   "421 Going away\r");
  collector.Up(0, false);
  collector.Failed(1, FailureReason::kDataConnectionNotMade, plat::ERROR_FTP_NO_DATA_CONNECTION,
                   "226 done");
  EXPECT_EQ(err.Text(),
            "north: reason: 127.0.0.1:2101: not a frame\n"
            "north: Lost ftp connection to the modem.\n"
            "north: reason: 127.0.0.1:2101: the server broke the conversation: 421 Going away\\r\n"
            "south/dish: Unable to Connect to the ftp server.\n"
            "south/dish: reason: 127.0.0.1:2102: data connection not made\n");
}

// With the structured log each event is one line at its level: the same failures as above,
// a modem up and down at info, each frame at debug; plain lines are not written.
TEST(Collector, TellsEachEventInTheStructuredLogAtItsLevel) {
  for (const monitor::LogLevel level : {monitor::LogLevel::kDebug, monitor::LogLevel::kInfo}) {
    Captured out, err;
    monitor::Logger log(err.file);
    log.Structure(level, monitor::LogFormat::kLogfmt);
    log.SetClock([] { return std::int64_t{1797847200000}; });
    CollectorOptions options;
    options.columns = {false, true, false};
    options.log = &log;
    Collector collector(TwoModems(), options, nullptr, nullptr, out.file, err.file);
    const std::string a = Frame("ptv-380-8psk");
    collector.Up(0, true);
    collector.Frame(0, Bytes(a), a.size(), 5);
    collector.Failed(0, FailureReason::kNotAFrame, plat::ERROR_SUCCESS, "");
    collector.Failed(0, FailureReason::kBrokenConversation, plat::ERROR_FTP_DROPPED,
                     "421 Going away\r");
    collector.Up(0, false);
    collector.Failed(1, FailureReason::kRefused, plat::ERROR_INTERNET_CANNOT_CONNECT, "");
    const std::string ts = "ts=2026-12-21T10:00:00.000Z ";
    std::string expected = ts + "level=info msg=\"modem up\" modem=north address=127.0.0.1:2101\n";
    if (level == monitor::LogLevel::kDebug) {
      monitor::FrameRecord decoded;
      ASSERT_TRUE(monitor::FrameDecoder(false).Decode(Bytes(a), a.size(), &decoded));
      expected += ts +
                  "level=debug msg=frame modem=north frame=1 model=PTV-380 modulation=8PSK "
                  "evm_db=" +
                  cli::Fixed4(decoded.evmDb) + "\n";
    }
    expected +=
        ts +
        "level=warn msg=\"not a frame\" modem=north address=127.0.0.1:2101 reason=not_a_frame "
        "detail=\"not a frame\"\n" +
        ts +
        "level=warn msg=\"Lost ftp connection to the modem.\" modem=north address=127.0.0.1:2101 "
        "reason=broken_conversation detail=\"the server broke the conversation: 421 Going "
        "away\\\\r\"\n" +
        ts + "level=info msg=\"modem down\" modem=north address=127.0.0.1:2101\n" + ts +
        "level=warn msg=\"Unable to Connect to the ftp server.\" modem=south/dish "
        "address=127.0.0.1:2102 reason=refused detail=\"connection refused\"\n";
    EXPECT_EQ(err.Text(), expected) << monitor::LogLevelName(level);
    EXPECT_NE(out.Text(), "") << "the frame's line still goes to standard output";
  }
}

// --format none: no line a frame, while the exporter counts every frame as before.
TEST(Collector, WithoutLinesTheFramesStillReachTheExporter) {
  Captured out, err;
  monitor::MetricsExporter exporter;
  CollectorOptions options;
  options.lines = false;
  options.count = 2;
  Collector collector(TwoModems(), options, &exporter, nullptr, out.file, err.file);
  collector.PrintHeader();
  const std::string a = Frame("ptv-380-8psk");
  for (int k = 0; k < 2; ++k) {
    collector.Frame(0, Bytes(a), a.size(), 5);
    collector.Frame(1, Bytes(a), a.size(), 5);
  }
  EXPECT_TRUE(collector.Done());
  EXPECT_EQ(out.Text(), "");
  EXPECT_EQ(err.Text(), "");
  EXPECT_NE(exporter.Text().find("savro_frames_total{modem=\"south/dish\"} 2\n"),
            std::string::npos);
}

TEST(Collector, CountsFramesRepeatsAndFailuresByModemInTheExporter) {
  Captured out, err;
  auto exporter = StartExporter();
  ASSERT_TRUE(exporter);
  Collector collector(TwoModems(), Named(2), exporter.get(), nullptr, out.file, err.file);
  const std::string a = Frame("ptv-380-8psk");
  collector.Up(0, true);
  collector.Frame(0, Bytes(a), a.size(), 250);
  collector.Frame(0, Bytes(a), a.size(), 250);
  collector.Frame(0, Bytes(a), a.size(), 250);  // past the count: not counted
  EXPECT_FALSE(collector.Done());
  collector.Failed(1, FailureReason::kRefused, plat::ERROR_INTERNET_CANNOT_CONNECT, "");
  collector.Up(0, false);
  const std::string text = exporter->Text();
  EXPECT_NE(text.find("savro_frames_total{modem=\"north\"} 2"), std::string::npos) << text;
  EXPECT_NE(text.find("savro_repeated_frames_total{modem=\"north\"} 1"), std::string::npos);
  EXPECT_NE(text.find("savro_fetch_failures_total{modem=\"south/dish\",reason=\"refused\"} 1"),
            std::string::npos);
  EXPECT_NE(text.find("savro_modem_up{modem=\"north\"} 0"), std::string::npos);
  EXPECT_NE(text.find("savro_fleet_fetch_duration_seconds_count 2"), std::string::npos);
  EXPECT_EQ(err.Text(),
            "south/dish: Unable to Connect to the ftp server.\n"
            "south/dish: reason: 127.0.0.1:2102: connection refused\n");
  collector.Frame(1, Bytes(a), a.size(), 250);
  collector.Frame(1, Bytes(a), a.size(), 250);
  EXPECT_TRUE(collector.Done());
}

}

namespace {

TEST(Collector, ACountOfNoFramesIsDoneAtOnceAndNoCountNever) {
  Captured out, err;
  const std::string a = Frame("ptv-380-8psk");
  for (const long long count : {0LL, -1LL}) {
    CollectorOptions options;
    options.count = count;
    Collector collector(TwoModems(), options, nullptr, nullptr, out.file, err.file);
    EXPECT_EQ(collector.Done(), count == 0);
    for (int k = 0; k < 3; ++k) collector.Frame(k % 2, Bytes(a), a.size(), 5);
    EXPECT_EQ(collector.Done(), count == 0);
  }
  const std::string text = out.Text();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "lines only without a count\n"
                                                           << text;
}

}

namespace {

// The history gets every frame and every failure, the failure as a row with the label of its
// reason (a file that was no frame among them).
TEST(Collector, QueuesFramesAndFailuresForTheHistory) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  std::string error;
  auto history = monitor::HistoryWriter::Open(path, {}, &error);
  ASSERT_TRUE(history) << error;
  Captured out, err;
  Collector collector(TwoModems(), Named(), nullptr, history.get(), out.file, err.file);
  const std::string a = Frame("ptv-380-8psk");
  collector.Frame(0, Bytes(a), a.size(), 20);
  collector.Failed(1, FailureReason::kRefused, plat::ERROR_SUCCESS, "");
  collector.Frame(1, Bytes(a), 100, 20);
  ASSERT_TRUE(history->Flush(10000)) << history->LastError();
  history.reset();

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  std::vector<std::string> rows;
  const auto read = [&](const char* sql) {
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) +
                     " " + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
  };
  read("SELECT modem, modulation FROM frames");
  read("SELECT modem, reason FROM failures ORDER BY rowid");
  sqlite3_close(db);
  EXPECT_EQ(rows, (std::vector<std::string>{"north 8PSK", "south/dish refused",
                                            "south/dish not_a_frame"}));
}

// One line for each change of the model a modem's frames name, never for its first frame
// nor for the same model again; counted by modem. A modulation of its own is no change. In
// the structured log each change is a warning with both models.
TEST(Collector, TellsAndCountsEachChangeOfTheModelAModemsFramesName) {
  const std::string ts =
      "ts=2026-12-21T10:00:00.000Z level=warn msg=\"model changed\" modem=north "
      "address=127.0.0.1:2101 ";
  const struct {
    bool structured;
    std::string told;
  } cases[] = {{false,
                "north: model changed from RDX-7310 to PTV-380 at 127.0.0.1:2101\n"
                "north: model changed from PTV-380 to PTV-Mz at 127.0.0.1:2101\n"},
               {true, ts + "from=RDX-7310 to=PTV-380\n" + ts + "from=PTV-380 to=PTV-Mz\n"}};
  for (const auto& c : cases) {
    Captured out, err;
    monitor::Logger log(err.file);
    log.SetClock([] { return std::int64_t{1797847200000}; });
    if (c.structured) log.Structure(monitor::LogLevel::kInfo, monitor::LogFormat::kLogfmt);
    auto exporter = StartExporter();
    ASSERT_TRUE(exporter);
    CollectorOptions options = Named();
    options.log = &log;
    Collector collector(TwoModems(), options, exporter.get(), nullptr, out.file, err.file);
    const std::string rdx = Frame("rdx-7310-8psk"), rdx2 = Frame("rdx-7310-16qam");
    const std::string ptv = Frame("ptv-380-qpsk"), mz = Frame("ptv-mz-qpsk");
    for (const std::string* frame : {&rdx, &rdx2, &rdx, &ptv, &ptv, &ptv, &mz, &mz}) {
      collector.Frame(0, Bytes(*frame), frame->size(), 5);
    }
    collector.Frame(1, Bytes(ptv), ptv.size(), 5);
    collector.Frame(1, Bytes(ptv), ptv.size(), 5);
    EXPECT_EQ(err.Text(), c.told);
    const std::string text = exporter->Text();
    EXPECT_NE(text.find("savro_modem_identity_changes_total{modem=\"north\"} 2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("savro_modem_identity_changes_total{modem=\"south/dish\"} 0\n"),
              std::string::npos)
        << text;
  }
}

// A reload: the unchanged modem goes on numbering its frames, the removed one's series
// leave the exporter, the added one starts from frame 1 in the slot it was given, and the
// count is reached by the modems watched now.
TEST(Collector, AReloadKeepsTheUnchangedModemAndSwapsTheOthers) {
  Captured out, err;
  auto exporter = StartExporter();
  ASSERT_TRUE(exporter);
  Collector collector(TwoModems(), Named(3), exporter.get(), nullptr, out.file, err.file);
  const std::string a = Frame("ptv-380-8psk");
  collector.Frame(0, Bytes(a), a.size(), 5);
  collector.Frame(1, Bytes(a), a.size(), 5);
  collector.Frame(1, Bytes(a), a.size(), 5);
  collector.Frame(1, Bytes(a), a.size(), 5);  // south/dish is done
  monitor::FleetChange change;
  change.removed = {1};
  change.added = {{1, {"east", "127.0.0.1:2103"}}, {2, {"west", "127.0.0.1:2104"}}};
  collector.Apply(change);
  const std::string text = exporter->Text();
  EXPECT_EQ(text.find("south/dish"), std::string::npos) << text;
  EXPECT_NE(text.find("savro_frames_total{modem=\"north\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("savro_frames_total{modem=\"east\"} 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("savro_modem_up{modem=\"west\"} 0\n"), std::string::npos) << text;
  collector.Frame(0, Bytes(a), a.size(), 5);
  collector.Frame(1, Bytes(a), a.size(), 5);
  collector.Frame(2, Bytes(a), a.size(), 5);
  // The modem and frame fields of every line.
  std::vector<std::string> numbered;
  std::istringstream lines(out.Text());
  for (std::string line; std::getline(lines, line);) {
    numbered.push_back(line.substr(0, line.find('\t', line.find('\t') + 1)));
  }
  EXPECT_EQ(numbered,
            (std::vector<std::string>{"north\t1", "south/dish\t1", "south/dish\t2", "south/dish\t3",
                                      "north\t2", "east\t1", "west\t1"}));
  EXPECT_FALSE(collector.Done()) << "done by modems no longer watched";
  for (int k = 0; k < 2; ++k) {
    for (std::size_t slot = 0; slot < 3; ++slot) collector.Frame(slot, Bytes(a), a.size(), 5);
  }
  EXPECT_TRUE(collector.Done());
}

}  // namespace

namespace {

// What an observer of the fleet was told, one line a call.
struct Recorder : monitor::FleetObserver {
  std::vector<std::string> told;
  void ModemAdded(const monitor::FleetModem& modem) override {
    told.push_back("added " + modem.name + " " + modem.address);
  }
  void ModemRemoved(const std::string& name) override { told.push_back("removed " + name); }
  void FrameTaken(const monitor::FleetModem& modem, const monitor::FrameRecord& record,
                  bool /*repeated*/, const unsigned char* /*bytes*/,
                  std::size_t /*length*/) override {
    told.push_back("frame " + modem.name + " " + std::to_string(record.frame));
  }
  void FailureTaken(const monitor::FleetModem& modem, FailureReason /*reason*/,
                    const std::string& /*why*/) override {
    told.push_back("failure " + modem.name);
  }
  void UpChanged(const monitor::FleetModem& modem, bool up) override {
    told.push_back(std::string(up ? "up " : "down ") + modem.name);
  }
};

// The observer follows a reload as the exporter does: a removed modem is told gone, an added
// one arrives before its first frame, and one whose address changed is one of each; an
// observer set after a removal is told of the modems there are, not of the free slot.
TEST(Collector, TellsItsObserverOfTheModemsAReloadAddsAndRemoves) {
  Captured out, err;
  Collector collector(TwoModems(), Named(), nullptr, nullptr, out.file, err.file);
  Recorder first;
  collector.SetObserver(&first);
  const std::string a = Frame("ptv-380-8psk");
  collector.Frame(1, Bytes(a), a.size(), 5);
  monitor::FleetChange change;
  change.removed = {0, 1};
  change.added = {{0, {"east", "127.0.0.1:2103"}}, {1, {"south/dish", "127.0.0.1:2202"}}};
  collector.Apply(change);
  collector.Frame(0, Bytes(a), a.size(), 5);
  collector.Up(1, true);
  EXPECT_EQ(first.told, (std::vector<std::string>{
                            "added north 127.0.0.1:2101", "added south/dish 127.0.0.1:2102",
                            "frame south/dish 1", "removed north", "removed south/dish",
                            "added east 127.0.0.1:2103", "added south/dish 127.0.0.1:2202",
                            "frame east 1", "up south/dish"}));
  monitor::FleetChange shrink;
  shrink.removed = {0};
  collector.Apply(shrink);
  EXPECT_EQ(first.told.back(), "removed east");
  Recorder later;
  collector.SetObserver(&later);
  collector.Failed(1, FailureReason::kRefused, plat::ERROR_INTERNET_CANNOT_CONNECT, "");
  EXPECT_EQ(later.told,
            (std::vector<std::string>{"added south/dish 127.0.0.1:2202", "failure south/dish"}));
  EXPECT_EQ(first.told.size(), 10u) << "the first observer is told no more";
}

}  // namespace
