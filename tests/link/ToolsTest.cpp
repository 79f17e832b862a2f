// Real programs on the modem link: curl reading frames from the simulated modem in active
// mode (checked with savro-evm), and savro-monitor, the headless twin of real-time update.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "LinkTestSupport.h"

namespace {

constexpr int kRunMs = 30000;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

std::string ReadFileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// "2026-12-20T22:37:19" of a time, the start of its second.
std::string UtcSecond(std::chrono::system_clock::time_point at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  return text;
}

// savro-evm's line for a file: path, model, modulation, EVM.
std::vector<std::string> EvmLine(const std::string& path) {
  const RunResult run = RunProgram({BuiltProgram("tools/savro-evm"), path});
  EXPECT_EQ(run.status, 0) << run.err;
  return Split(Split(run.out, '\n').at(0), '\t');
}

struct CurlCase {
  const char* model;
  const char* modulation;
  double snrDb;
};

TEST(Curl, ReadsFramesInActiveModeThatReadTheirSignalToNoiseRatio) {
  const CurlCase cases[] = {
      {"RDX-7310", "QPSK", 25}, {"PTV-Mz", "16QAM", 20}, {"PTV-380", "8QAM", 28}};
  const std::string folder = MakeTempDir("savro-curl");
  for (const CurlCase& c : cases) {
    SCOPED_TRACE(c.model + std::string(" ") + c.modulation);
    Sim sim({"--model", c.model, "--modulation", c.modulation, "--snr", std::to_string(c.snrDb)});
    ASSERT_FALSE(sim.address.empty());
    const std::string file = folder + "/" + c.model + ".bin";
    const RunResult curl =
        RunProgram({"/usr/bin/curl", "-s", "-S", "--max-time", "20", "-u", "rdx7310:", "--ftp-port",
                    "127.0.0.1", "ftp://" + sim.address + "/savro:", "-o", file});
    ASSERT_EQ(curl.status, 0) << curl.err;
    EXPECT_EQ(std::filesystem::file_size(file), 2050u);
    const std::vector<std::string> fields = EvmLine(file);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[1], c.model);
    EXPECT_EQ(fields[2], c.modulation);
    EXPECT_NEAR(std::stod(fields[3]), c.snrDb, 1.0);
  }
}

TEST(Monitor, PrintsSavesAndKeepsStatistics) {
  Sim sim({"--model", "PTV-380", "--modulation", "8PSK", "--snr", "24"});
  const std::string folder = MakeTempDir("savro-monitor") + "/frames";
  const RunResult run =
      RunProgram({BuiltProgram("tools/savro-monitor"), "--count", "3", "--interval-ms", "0",
                  "--stats", "--save", folder, sim.address});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 3u) << run.out;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> f = Split(lines[k], '\t');
    ASSERT_EQ(f.size(), 7u) << lines[k];
    EXPECT_EQ(f[0], std::to_string(k + 1));
    EXPECT_EQ(f[1], "PTV-380");
    EXPECT_EQ(f[2], "8PSK");
    const double evm = std::stod(f[3]), low = std::stod(f[4]), high = std::stod(f[5]);
    const double mean = std::stod(f[6]);
    EXPECT_NEAR(evm, 24.0, 1.0);
    EXPECT_LE(low, evm);
    EXPECT_GE(high, evm);
    EXPECT_TRUE(low <= mean && mean <= high) << lines[k];
    if (k == 0) {
      EXPECT_TRUE(low == evm && high == evm && mean == evm) << "seeded by frame 1";
    }
    // The saved bytes are the frame the line describes.
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06zu.bin", k + 1);
    const std::vector<std::string> saved = EvmLine(folder + name);
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[3], f[3]);
    EXPECT_EQ(std::filesystem::file_size(folder + name), 2050u);
  }
}

// frames.tsv names each saved frame with the time it arrived, in order, in the one format.
TEST(Monitor, SaveListsEachFrameWithItsTime) {
  Sim sim;
  const std::string folder = MakeTempDir("savro-monitor") + "/frames";
  const auto before = std::chrono::system_clock::now();
  const RunResult run = RunProgram({BuiltProgram("tools/savro-monitor"), "--count", "3",
                                    "--interval-ms", "10", "--save", folder, sim.address});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string tsv = ReadFileText(folder + "/frames.tsv");
  const std::vector<std::string> lines = Split(tsv, '\n');
  ASSERT_EQ(lines.size(), 3u) << tsv;
  const std::regex time("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z");
  std::string previous;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::vector<std::string> f = Split(lines[k], '\t');
    ASSERT_EQ(f.size(), 2u) << lines[k];
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%06zu.bin", k + 1);
    EXPECT_EQ(f[0], folder + name);
    EXPECT_TRUE(std::regex_match(f[1], time)) << f[1];
    EXPECT_GE(f[1], previous);
    previous = f[1];
  }
  // Between the start and the end of the run, in UTC (the format sorts as the times do).
  EXPECT_GE(lines[0].substr(lines[0].find('\t') + 1), UtcSecond(before));
  EXPECT_LE(previous, UtcSecond(std::chrono::system_clock::now() + std::chrono::seconds(1)));
}

TEST(Monitor, ReportsAModemItCannotReachOrLoses) {
  const RunResult unreachable = RunProgram({BuiltProgram("tools/savro-monitor"), ClosedAddress()});
  EXPECT_EQ(unreachable.status, 2);
  EXPECT_EQ(unreachable.err, "Unable to Connect to the ftp server.\n");
  EXPECT_EQ(unreachable.out, "");

  Sim sim({"--drop-after", "2"});
  const RunResult lost = RunProgram(
      {BuiltProgram("tools/savro-monitor"), "--interval-ms", "0", "--count", "5", sim.address});
  EXPECT_EQ(lost.status, 2);
  EXPECT_EQ(lost.err, "Lost ftp connection to the modem.\n");
  EXPECT_EQ(Split(lost.out, '\n').size(), 2u) << lost.out;
}

TEST(Monitor, RunsUntilInterruptedAndAnswersHelp) {
  Sim sim;
  ChildProcess monitor({BuiltProgram("tools/savro-monitor"), "--interval-ms", "20", sim.address});
  std::string line;
  ASSERT_TRUE(monitor.ReadLine(&line, kRunMs));
  EXPECT_EQ(Split(line, '\t').at(0), "1") << "the first frame comes right after connecting";
  ASSERT_TRUE(monitor.ReadLine(&line, kRunMs));
  EXPECT_EQ(monitor.Stop(kRunMs), 0) << "an interrupt ends the run cleanly";

  const RunResult help = RunProgram({BuiltProgram("tools/savro-monitor"), "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage: savro-monitor"), std::string::npos);
  EXPECT_EQ(RunProgram({BuiltProgram("tools/savro-monitor")}).status, 1) << "no address";
}

}  // namespace
