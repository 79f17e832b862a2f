// savro-monitor's history when the database fails under a running service: locked by another
// process, a file size limit, a full disk, a file turned read-only (every frame printed is in
// the database afterwards, and each change is one line); a full queue (the oldest dropped,
// the run ends with 1); a damaged database, refused at start or written no more once found
// while the polling goes on.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "FleetSupport.h"
#include "HistoryFaults.h"
#include "monitor/HistoryWriter.h"
#include "tests/dialogs/TempDir.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of `text` that contain `part`.
std::vector<std::string> LinesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> found;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::multiset<std::pair<std::string, long>> Printed(const std::vector<std::string>& lines) {
  std::multiset<std::pair<std::string, long>> frames;
  for (const std::string& line : lines) {
    FleetLine f;
    if (ParseFleetLine(line, false, &f)) frames.insert({f.modem, f.frame});
  }
  return frames;
}

// The value of one series that a scrape of 127.0.0.1:port reads; -1 when it is not there.
double Scraped(int port, const std::string& series) {
  std::string text;
  if (Shell("curl -s --max-time 10 http://127.0.0.1:" + std::to_string(port) + "/metrics", &text) !=
      0) {
    return -1;
  }
  text = "\n" + text;
  const std::size_t at = text.find("\n" + series + " ");
  return at == std::string::npos ? -1 : std::stod(text.substr(at + series.size() + 2));
}

// The monitor's file size limit (RLIMIT_FSIZE, set from outside with prlimit): a write that
// would make a file larger fails, as on a full disk. Taking no privilege, it runs everywhere.
class FileSizeLimit : public DiskFault {
 public:
  explicit FileSizeLimit(pid_t pid) : pid(pid) {}
  const char* Says() const override { return "disk I/O error"; }
  bool Begin(const std::string& database, std::string* why) override {
    std::uintmax_t largest = 0;
    for (const std::string& file : {database, database + "-wal"}) {
      std::error_code missing;
      largest = std::max(largest, std::filesystem::file_size(file, missing));
    }
    return Limit(largest, why);
  }
  void End() override {
    std::string ignored;
    (void)Limit(RLIM_INFINITY, &ignored);
  }

 private:
  bool Limit(rlim_t bytes, std::string* why) const {
    const rlimit limit{bytes, RLIM_INFINITY};
    if (::prlimit(pid, RLIMIT_FSIZE, &limit, nullptr) == 0) return true;
    *why = "prlimit: " + std::error_code(errno, std::generic_category()).message();
    return false;
  }
  pid_t pid;
};

// A service of three simulated modems polled every 10 ms, keeping a history.
struct Service {
  Service(const std::string& dir, const std::string& db, const std::vector<std::string>& extra = {})
      : sim(dir, 3), errPath(dir + "/err.txt") {
    std::vector<std::string> argv = {BuiltProgram("tools/savro-monitor"),
                                     "--modems",
                                     sim.modemsFile,
                                     "--interval-ms",
                                     "10",
                                     "--history",
                                     db};
    argv.insert(argv.end(), extra.begin(), extra.end());
    monitor = std::make_unique<ChildProcess>(argv, errPath);
  }
  std::string Err() const { return ReadFile(errPath); }
  // Reads the lines until standard error holds `part` `times` times, then `more` lines.
  bool ReadUntilErrSays(const std::string& part, std::size_t more = 0, std::size_t times = 1) {
    if (!ReadUntil(*monitor, &lines, 30000,
                   [&] { return LinesWith(Err(), part).size() >= times; })) {
      return false;
    }
    const std::size_t enough = lines.size() + more;
    return ReadUntil(*monitor, &lines, 30000, [&] { return lines.size() >= enough; });
  }
  // Reads the lines until a scrape of its metrics (on port) shows what `holds` asks for,
  // scraping after every 30 lines, at most 30 s. The counts reach the metrics after each
  // attempt of the writer, later than the lines that its messages come between.
  template <typename Holds>
  bool ReadUntilScraped(int port, Holds holds) {
    std::size_t next = lines.size();
    return ReadUntil(*monitor, &lines, 30000, [&] {
      if (lines.size() < next) return false;
      next = lines.size() + 30;
      return holds([&](const std::string& series) { return Scraped(port, series); });
    });
  }
  // SIGTERM; its exit status, the rest of its lines taken in.
  int Stop() {
    std::string rest;
    const int status = monitor->Signal(SIGTERM, &rest, 30000);
    std::stringstream in(rest);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return status;
  }

  SimFleet sim;
  std::string errPath;
  std::unique_ptr<ChildProcess> monitor;
  std::vector<std::string> lines;
};

class EachFault : public testing::TestWithParam<const char*> {};

// The database fails while frames come; they wait, the history says so once, and once it
// takes writes again, every frame printed is in it; the run ends with 0.
TEST_P(EachFault, EveryFramePrintedIsInTheHistoryAfterTheDatabaseFailed) {
  TempDir dir;
  const std::string name = GetParam();
  // The file size limit is set on the monitor's process, made once it runs.
  std::unique_ptr<DiskFault> fault = name == "file size limit" ? nullptr : MakeDiskFault(name);
  std::string skip;
  const std::string folder = fault ? fault->Folder(dir.path, &skip) : dir.path;
  if (folder.empty()) GTEST_SKIP() << skip;
  const std::string db = folder + "/history.db";
  Service service(dir.path, db, {"--metrics-listen", "127.0.0.1:0"});
  ASSERT_EQ(service.sim.addresses.size(), 3u);
  ASSERT_TRUE(ReadUntil(*service.monitor, &service.lines, 20000, [&] {
    return service.lines.size() >= 30 && std::filesystem::exists(db + "-wal");
  })) << service.Err();
  const int port = MonitorPort(service.errPath);
  ASSERT_GT(port, 0);
  EXPECT_EQ(Scraped(port, "savro_history_up"), 1);
  if (!fault) fault = std::make_unique<FileSizeLimit>(service.monitor->Pid());
  std::string why;
  ASSERT_TRUE(fault->Begin(db, &why)) << why;
  ASSERT_TRUE(service.ReadUntilErrSays(": cannot write: ")) << service.Err();
  // While the database fails, the history is down and the frames pile up in its queue.
  double up = -1, queued = -1;
  EXPECT_TRUE(service.ReadUntilScraped(port,
                                       [&](const auto& scraped) {
                                         up = scraped("savro_history_up");
                                         queued = scraped("savro_history_queue_frames");
                                         return up == 0 && queued >= 100;
                                       }))
      << "up " << up << ", " << queued << " frames queued";
  fault->End();
  ASSERT_TRUE(service.ReadUntilErrSays(": writing again; ")) << service.Err();
  // Then they are written, with every frame printed before it wrote again.
  const double printed = static_cast<double>(service.lines.size());
  double written = -1;
  EXPECT_TRUE(service.ReadUntilScraped(port,
                                       [&](const auto& scraped) {
                                         up = scraped("savro_history_up");
                                         written = scraped("savro_history_rows_written_total");
                                         return up == 1 && written >= std::max(queued, printed);
                                       }))
      << "up " << up << ", " << written << " rows written of " << std::max(queued, printed);
  EXPECT_EQ(Scraped(port, "savro_history_frames_dropped_total{reason=\"queue_full\"}"), 0);
  EXPECT_EQ(service.Stop(), 0) << service.Err();

  const std::vector<std::string> told = LinesWith(service.Err(), "history: ");
  ASSERT_EQ(told.size(), 2u) << service.Err();
  EXPECT_EQ(told[0].rfind("savro-monitor: history: " + db + ": cannot write: " + fault->Says() +
                              "; frames wait in memory (up to 64 MiB)",
                          0),
            0u)
      << told[0];
  EXPECT_EQ(told[1], "savro-monitor: history: " + db + ": writing again; no frame was lost");
  EXPECT_EQ(StoredFrames(db), Printed(service.lines)) << "every frame printed, once";
}

INSTANTIATE_TEST_SUITE_P(MonitorHistory, EachFault,
                         testing::Values("locked", "file size limit", "full disk", "read-only"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
                           }
                           return name;
                         });

// A queue of --history-queue 4K fills while another holds the database: the oldest frames
// are dropped, the lines say so and how many, and the run ends with 1 (frames were lost).
TEST(MonitorHistory, AFullQueueDropsTheOldestFramesAndTheRunEndsWithOne) {
  TempDir dir;
  const std::string db = dir.path + "/history.db";
  Service service(dir.path, db, {"--history-queue", "4K"});
  ASSERT_TRUE(ReadUntil(*service.monitor, &service.lines, 20000, [&] {
    return service.lines.size() >= 30 && std::filesystem::exists(db + "-wal");
  })) << service.Err();
  auto other = std::make_unique<LockHolder>(db);
  ASSERT_TRUE(other->Held());
  ASSERT_TRUE(service.ReadUntilErrSays(": cannot write: database is locked")) << service.Err();
  ASSERT_TRUE(
      service.ReadUntilErrSays(": the queue is full (4 KiB): the oldest frames are dropped", 30))
      << service.Err();
  other.reset();
  ASSERT_TRUE(service.ReadUntilErrSays(": writing again; ")) << service.Err();
  EXPECT_EQ(service.Stop(), 1) << service.Err();
  const std::vector<std::string> again = LinesWith(service.Err(), ": writing again; ");
  ASSERT_EQ(again.size(), 1u);
  const std::size_t count = again[0].find("; ") + 2;
  const long dropped = std::stol(again[0].substr(count));
  EXPECT_NE(again[0].find(" frames were dropped (the queue was full)"), std::string::npos);
  EXPECT_GT(dropped, 0);
  const auto stored = StoredFrames(db);
  const auto printed = Printed(service.lines);
  EXPECT_EQ(static_cast<long>(stored.size()) + dropped, static_cast<long>(printed.size()));
  EXPECT_TRUE(std::includes(printed.begin(), printed.end(), stored.begin(), stored.end()));
}

// A database with 4 KiB of noise in its middle is refused at start, named with what to do,
// and left as it was.
TEST(MonitorHistory, ADamagedDatabaseIsRefusedAtStart) {
  TempDir dir;
  const std::string db = dir.path + "/history.db";
  {
    std::string error;
    auto writer = monitor::HistoryWriter::Open(db, {}, &error);
    ASSERT_TRUE(writer) << error;
    monitor::FrameRecord r;
    r.modem = "north";
    r.model = "RDX-7310";
    r.modulation = "QPSK";
    for (long k = 1; k <= 3000; ++k) {
      r.frame = k;
      r.timeMs = 1797724800000 + k * 1000;
      writer->Add(r, 1000);
    }
    ASSERT_TRUE(writer->Flush(20000));
  }
  ASSERT_TRUE(OverwriteMiddle(db));
  const std::string before = ReadFile(db);
  Service service(dir.path, db);
  std::string out;
  EXPECT_EQ(service.monitor->Finish(&out, 30000), 1);
  EXPECT_EQ(out, "");
  const std::string err = service.Err();
  EXPECT_EQ(err.rfind("savro-monitor: --history: " + db +
                          ": the database is damaged (quick_check: *** in database main *** ",
                      0),
            0u)
      << err;
  EXPECT_NE(err.find("); move the file aside"), std::string::npos) << err;
  EXPECT_TRUE(ReadFile(db) == before) << "the refused file is not written";
}

// A database found damaged while running is written no more: one line says so, the polling
// goes on, and the run ends with 1.
TEST(MonitorHistory, ADatabaseFoundDamagedWhileRunningIsWrittenNoMoreAndThePollingGoesOn) {
  TempDir dir;
  const std::string db = dir.path + "/history.db";
  Service service(dir.path, db);
  ASSERT_TRUE(ReadUntil(*service.monitor, &service.lines, 20000, [&] {
    return service.lines.size() >= 30 && std::filesystem::exists(db + "-wal");
  })) << service.Err();
  std::string why;
  ASSERT_TRUE(PointFramesAtIndex(db, &why)) << why;
  ASSERT_TRUE(service.ReadUntilErrSays(": the database is damaged (", 100)) << service.Err();
  EXPECT_EQ(service.Stop(), 1);
  const std::vector<std::string> told = LinesWith(service.Err(), "history: ");
  ASSERT_EQ(told.size(), 1u) << service.Err();
  EXPECT_EQ(told[0].rfind("savro-monitor: history: " + db +
                              ": the database is damaged (database disk image is malformed): no "
                              "frame is written to it any more",
                          0),
            0u)
      << told[0];
}

}
