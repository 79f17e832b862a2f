// Runs savro-evm as a technician would, on the sample frames and on files made here.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/FrameSynth.h"

namespace fs = std::filesystem;

namespace {

// Runs savro-evm through the shell and checks the table it prints. Evm takes the arguments as one
// string and returns the exit status with both outputs in a ToolRun; Rows then cuts standard
// output into lines and tab-separated fields, which the tests compare by position. Inputs are the
// sample frames under kData or files that the SavroEvmFiles fixture writes to a folder of its own
// and removes afterwards.
struct ToolRun {
  int status;
  std::string out, err;
};

// The shell splits args at blanks, so callers join paths with single spaces and the paths
// themselves must hold no blanks or shell characters.
ToolRun Evm(const std::string& args) {
  // popen carries only standard output, so standard error goes through a file; the process id
  // keeps test processes running side by side apart.
  const fs::path errFile =
      fs::temp_directory_path() / ("savro-evm-err-" + std::to_string(::getpid()));
  const std::string command =
      std::string(SAVRO_BINARY_DIR) + "/tools/savro-evm " + args + " 2>" + errFile.string();
  ToolRun run{};
  std::FILE* pipe = ::popen(command.c_str(), "r");
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) run.out.append(chunk, n);
  // The output has been read to its end by now. Closing the pipe sooner could stop the tool with
  // SIGPIPE in the middle of a write.
  const int raw = ::pclose(pipe);
  // pclose returns a wait status, not the exit code itself. -1 marks an end without a normal exit
  // and can match no status the tests expect.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream in(errFile);
  std::stringstream s;
  s << in.rdbuf();
  run.err = s.str();
  fs::remove(errFile);
  return run;
}

// Empty fields are kept, so "a\tb\t" gives "a", "b" and "". The line feed that ends the output
// adds no row.
std::vector<std::vector<std::string>> Rows(const std::string& out) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    size_t start = 0, tab;
    while ((tab = line.find('\t', start)) != std::string::npos) {
      fields.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    // What follows the last tab is a field too; a line without tabs becomes a row of one field.
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

const std::string kData = std::string(SAVRO_SOURCE_DIR) + "/tests/data/";

TEST(SavroEvm, SampleFramesReadAboutTheirSignalToNoiseRatio) {
  // The files are passed in table order and the rows are matched by index. An evm of 25 is in dB
  // and may be off by 1; a negative one means that the tool must print exactly -1.0000.
  const struct {
    const char* file;
    const char* model;
    const char* modulation;
    double evm;
  } cases[] = {
      {"rdx-7310-qpsk.bin", "RDX-7310", "QPSK", 25},
      {"rdx-7310-big8psk.bin", "RDX-7310", "Big 8PSK", 25},
      {"ptv-mz-bpsk.bin", "PTV-Mz", "BPSK", 25},
      {"ptv-mz-16qam.bin", "PTV-Mz", "16QAM", 25},
      {"ptv-380-8qam.bin", "PTV-380", "8QAM", 25},
      {"ptv-380-8psk.bin", "PTV-380", "8PSK", 25},
      {"short-qpsk.bin", "RDX-7310", "QPSK", 25},
      {"ptv-mz-8qam.bin", "PTV-Mz", "8QAM", -1},  // no constellation in that family
      {"ptv-380-big8psk.bin", "PTV-380", "Big 8PSK", -1},
  };
  std::string args;
  for (const auto& c : cases) args += " " + kData + c.file;
  const ToolRun run = Evm(args);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto rows = Rows(run.out);
  // An assertion, since the loop below uses the row's number as an index into cases.
  ASSERT_EQ(rows.size(), std::size(cases));
  for (size_t k = 0; k < rows.size(); ++k) {
    ASSERT_EQ(rows[k].size(), 4u) << run.out;
    EXPECT_EQ(rows[k][0], kData + cases[k].file);
    EXPECT_EQ(rows[k][1], cases[k].model);
    EXPECT_EQ(rows[k][2], cases[k].modulation);
    if (cases[k].evm < 0) {
      EXPECT_EQ(rows[k][3], "-1.0000");
    } else {
      EXPECT_NEAR(std::stod(rows[k][3]), cases[k].evm, 1.0) << cases[k].file;
      // From the point to the end is five characters: "25.0312" has 7, its point is at 2, and 7 -
      // 2 = 5.
      EXPECT_EQ(rows[k][3].size() - rows[k][3].find('.'), 5u) << "four decimals";
    }
  }
}

class SavroEvmFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("savro-evm-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Returns the path, ready to be put into Evm's arguments. The temporary stream closes with its
  // statement, so the tool finds all the bytes on disk.
  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  fs::path dir;
};

TEST_F(SavroEvmFiles, IdealPointsNoneAndLongFiles) {
  std::vector<unsigned char> ideal(2050);
  FrameSynth(1).Make(0, 2, -1.0, ideal.data());  // no noise: every sample on its point
  std::vector<unsigned char> none = ideal;
  // The last of the 2050 bytes selects the modulation: 2 is QPSK, 0 is NONE, for which the EVM
  // column holds "-".
  none[2049] = 0;
  std::vector<unsigned char> longer = ideal;
  // If the format were read from the end of the file, it would be 0xFF here and the row would not
  // say QPSK.
  longer.resize(5000, 0xFF);  // taken as its first 2050 bytes
  const ToolRun run = Evm(Write("ideal.bin", ideal) + " " + Write("none.bin", none) + " " +
                          Write("long.bin", longer));
  EXPECT_EQ(run.status, 0) << run.err;
  const auto rows = Rows(run.out);
  ASSERT_EQ(rows.size(), 3u);
  // With no error at all the ratio of signal to error has no bound, hence "inf".
  EXPECT_EQ(rows[0][3], "inf");
  EXPECT_EQ(rows[1][2], "NONE");
  EXPECT_EQ(rows[1][3], "-");
  EXPECT_EQ(rows[2][2], "QPSK");
  EXPECT_EQ(rows[2][3], "inf");
}

TEST_F(SavroEvmFiles, BadFilesAreNamedAndTheOthersStillDecoded) {
  // One byte less than the 2048 bytes of samples, so even a frame without format bytes is
  // incomplete.
  const std::string shortFile = Write("short.bin", std::vector<unsigned char>(2047, 128));
  const std::string missing = (dir / "missing.bin").string();
  const std::string good = kData + "rdx-7310-qpsk.bin";
  // The good file comes last, so its row proves that the two failures before it did not end the
  // run.
  const ToolRun run = Evm(shortFile + " " + missing + " " + good);
  EXPECT_EQ(run.status, 1);
  const auto rows = Rows(run.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], good);
  std::istringstream err(run.err);
  std::string first, second;
  // One error line for each bad file, in argument order: first the length, then the system's
  // reason.
  std::getline(err, first);
  std::getline(err, second);
  EXPECT_NE(first.find(shortFile), std::string::npos) << run.err;
  EXPECT_NE(first.find("2047"), std::string::npos) << run.err;
  EXPECT_NE(second.find(missing), std::string::npos) << run.err;
  EXPECT_NE(second.find("No such file"), std::string::npos) << run.err;
}

TEST(SavroEvm, HelpPrintsItsUsage) {
  const ToolRun run = Evm("--help");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.rfind("Usage: savro-evm [OPTION]... FILE...", 0), 0u) << run.out;
}

}  // namespace
