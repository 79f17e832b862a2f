// The history when its database fails under it: locked by another, a full disk, a file
// turned read-only (the frames wait, and none is lost while the queue has room), a full queue
// (the oldest dropped), a damaged database (refused at open; written no more once found while
// running); each change told in one line and counted in the exposition.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "HistoryFaults.h"
#include "monitor/HistoryMetrics.h"
#include "monitor/HistoryWriter.h"
#include "monitor/MetricsExporter.h"
#include "tests/dialogs/TempDir.h"

using monitor::FrameRecord;
using monitor::HistoryCounts;
using monitor::HistoryDrop;
using monitor::HistoryOptions;
using monitor::HistoryWriter;

namespace {

FrameRecord Numbered(long frame) {
  FrameRecord r;
  r.modem = "m";
  r.frame = frame;
  r.timeMs = 1797724800000 + frame * 1000;
  r.model = "PTV-380";
  r.modulation = "QPSK";
  r.evmDb = 20.0 + static_cast<double>(frame % 10);
  return r;
}

std::multiset<std::pair<std::string, long>> Frames(long first, long last) {
  std::multiset<std::pair<std::string, long>> frames;
  for (long k = first; k <= last; ++k) frames.insert({"m", k});
  return frames;
}

std::uint64_t AllDropped(const HistoryCounts& counts) {
  return counts.dropped[0] + counts.dropped[1] + counts.dropped[2];
}

// What a writer tells, waited on as it comes: its lines, its last counts, and the exposition
// its counts make on an exporter's registry.
class Watch {
 public:
  Watch() : exporter(monitor::MetricsExporter::Start("127.0.0.1:0", &error)) {
    if (exporter) metrics = std::make_unique<monitor::HistoryMetrics>(exporter->Registry());
  }

  // Quick attempts and retries, so that a test sees several within moments.
  HistoryOptions Options() {
    HistoryOptions o;
    o.batchDelayMs = 1;
    o.busyTimeoutMs = 10;
    o.retryFirstMs = 5;
    o.retryMaxMs = 40;
    o.onStateLine = [this](const std::string& line) {
      std::lock_guard<std::mutex> hold(lock);
      lines.push_back(line);
      changed.notify_all();
    };
    o.onCounts = [this](const HistoryCounts& c) {
      metrics->Show(c);
      std::lock_guard<std::mutex> hold(lock);
      counts = c;
      changed.notify_all();
    };
    return o;
  }

  template <typename Ready>
  bool WaitFor(Ready ready, int timeoutMs = 20000) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                            [&] { return ready(lines, counts); });
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock);
    return lines;
  }
  HistoryCounts Last() {
    std::lock_guard<std::mutex> hold(lock);
    return counts;
  }
  // The value of one series in the exposition; -1 when it is not there.
  double Metric(const std::string& series) const {
    const std::string text = "\n" + exporter->Text();
    const std::size_t at = text.find("\n" + series + " ");
    return at == std::string::npos ? -1 : std::stod(text.substr(at + series.size() + 2));
  }

  std::string error;

 private:
  std::unique_ptr<monitor::MetricsExporter> exporter;
  std::unique_ptr<monitor::HistoryMetrics> metrics;
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
  HistoryCounts counts;
};

const char kDroppedFull[] = "savro_history_frames_dropped_total{reason=\"queue_full\"}";
const char kDroppedDamaged[] = "savro_history_frames_dropped_total{reason=\"database_damaged\"}";

// A watched writer on a database in a folder of its own, with the options adjusted.
struct WatchedWriter {
  explicit WatchedWriter(const std::function<void(HistoryOptions&)>& adjust = {})
      : path(dir.path + "/history.db") {
    HistoryOptions options = watch.Options();
    if (adjust) adjust(options);
    writer = HistoryWriter::Open(path, options, &error);
  }
  TempDir dir;
  std::string path;
  Watch watch;
  std::string error;
  std::unique_ptr<HistoryWriter> writer;
};

class EachFault : public testing::TestWithParam<const char*> {};

// While the database fails, the frames wait and the history says so once; once it takes
// writes again, every frame is written and that is said once too.
TEST_P(EachFault, FramesWaitWhileTheDatabaseFailsAndAreAllWrittenAfter) {
  TempDir dir;
  const auto fault = MakeDiskFault(GetParam());
  std::string skip;
  const std::string folder = fault->Folder(dir.path, &skip);
  if (folder.empty()) GTEST_SKIP() << skip;
  const std::string path = folder + "/history.db";
  Watch watch;
  ASSERT_TRUE(watch.error.empty()) << watch.error;
  std::string error;
  auto writer = HistoryWriter::Open(path, watch.Options(), &error);
  ASSERT_TRUE(writer) << error;
  long added = 0;
  const auto addSome = [&](int n) {
    for (int k = 0; k < n; ++k) EXPECT_TRUE(writer->Add(Numbered(++added), 1000));
  };
  addSome(10);
  ASSERT_TRUE(writer->Flush(10000)) << writer->LastError();

  std::string why;
  ASSERT_TRUE(fault->Begin(path, &why)) << why;
  // Frames go on coming until a few attempts have failed (a full disk may take some first).
  const auto failedThrice = [](const auto&, const HistoryCounts& c) {
    return c.failedAttempts >= 3;
  };
  for (int round = 0; round < 1000 && !watch.WaitFor(failedThrice, 10); ++round) addSome(20);
  ASSERT_TRUE(watch.WaitFor(failedThrice)) << "the database never failed";
  addSome(30);
  ASSERT_TRUE(watch.WaitFor([&](const auto&, const HistoryCounts& c) {
    return c.written + c.waiting == static_cast<std::uint64_t>(added);
  }));
  const HistoryCounts failing = watch.Last();
  EXPECT_FALSE(failing.up);
  EXPECT_GE(failing.waiting, 30u);
  EXPECT_EQ(AllDropped(failing), 0u);
  EXPECT_EQ(watch.Metric("savro_history_up"), 0);
  EXPECT_EQ(watch.Metric("savro_history_queue_frames"), static_cast<double>(failing.waiting));
  EXPECT_NE(writer->LastError().find(fault->Says()), std::string::npos) << writer->LastError();
  std::vector<std::string> lines = watch.Lines();
  ASSERT_EQ(lines.size(), 1u) << "one line for the change, none for each attempt";
  EXPECT_EQ(lines[0].rfind(path + ": cannot write: " + fault->Says() + "; frames wait", 0), 0u)
      << lines[0];

  fault->End();
  ASSERT_TRUE(writer->Flush(20000)) << writer->LastError();
  EXPECT_EQ(writer->LastError(), "");
  ASSERT_TRUE(watch.WaitFor([&](const auto& l, const HistoryCounts& c) {
    return l.size() >= 2 && c.waiting == 0 && c.up;
  }));
  lines = watch.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], path + ": writing again; no frame was lost");
  const HistoryCounts after = watch.Last();
  EXPECT_EQ(after.written, static_cast<std::uint64_t>(added));
  EXPECT_EQ(AllDropped(after), 0u);
  EXPECT_EQ(watch.Metric("savro_history_rows_written_total"), static_cast<double>(added));
  EXPECT_EQ(watch.Metric("savro_history_up"), 1);
  EXPECT_EQ(watch.Metric("savro_history_queue_frames"), 0);
  EXPECT_EQ(watch.Metric(kDroppedFull), 0);
  writer.reset();
  EXPECT_EQ(StoredFrames(path), Frames(1, added)) << "every frame once";
}

INSTANTIATE_TEST_SUITE_P(HistoryFaults, EachFault,
                         testing::Values("locked", "full disk", "read-only"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Only a full queue drops, the oldest frames first, and that is said once; the count of what
// was dropped comes with the line that says the history writes again.
TEST(HistoryFaults, AFullQueueDropsTheOldestFramesAndSaysSo) {
  const struct {
    const char* what;
    std::size_t frames, bytes;
    const char* size;  // as the line gives it
  } bounds[] = {{"20 frames", 20, std::size_t{64} << 20, "20 frames, 64 MiB"},
                {"4 KiB", 0, 4096, "4 KiB"}};
  for (const auto& bound : bounds) {
    SCOPED_TRACE(bound.what);
    WatchedWriter w([&](HistoryOptions& o) {
      o.queueLimit = bound.frames;
      o.queueBytes = bound.bytes;
    });
    ASSERT_TRUE(w.writer) << w.error;
    LockHolder other(w.path);
    ASSERT_TRUE(other.Held());
    EXPECT_TRUE(w.writer->Add(Numbered(1), 1000));
    ASSERT_TRUE(w.watch.WaitFor([](const auto& l, const auto&) { return !l.empty(); }));
    std::uint64_t refused = 0;
    for (long k = 2; k <= 100; ++k) refused += w.writer->Add(Numbered(k), 1000) ? 0 : 1;
    ASSERT_TRUE(w.watch.WaitFor(
        [](const auto&, const HistoryCounts& c) { return c.waiting + c.dropped[0] == 100; }));
    const HistoryCounts full = w.watch.Last();
    const std::uint64_t dropped = full.dropped[static_cast<int>(HistoryDrop::kQueueFull)];
    EXPECT_GT(dropped, 0u);
    EXPECT_LT(dropped, 100u);
    EXPECT_EQ(refused, dropped) << "each frame added to a full queue dropped the oldest";
    if (bound.frames > 0) {
      EXPECT_EQ(full.waiting, bound.frames);
    }
    EXPECT_EQ(w.watch.Metric(kDroppedFull), static_cast<double>(dropped));
    EXPECT_EQ(w.watch.Metric("savro_history_queue_frames"), static_cast<double>(full.waiting));
    std::vector<std::string> lines = w.watch.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind(w.path + ": cannot write: database is locked; ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1],
              w.path + ": the queue is full (" + bound.size + "): the oldest frames are dropped");

    other.Release();
    EXPECT_TRUE(w.writer->Flush(20000)) << w.writer->LastError();
    ASSERT_TRUE(w.watch.WaitFor([](const auto& l, const auto&) { return l.size() >= 3; }));
    lines = w.watch.Lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], w.path + ": writing again; " + std::to_string(dropped) +
                            " frames were dropped (the queue was full)");
    w.writer.reset();
    EXPECT_EQ(StoredFrames(w.path), Frames(static_cast<long>(dropped) + 1, 100))
        << "the newest kept";
  }
}

// A database that fails its check at open is refused with what to do; above the size checked
// whole only the header and the schema are read.
TEST(HistoryFaults, ADamagedDatabaseIsRefusedAtOpen) {
  enum class Damage { kNone, kMiddle, kNotADatabase };
  const struct {
    const char* what;
    Damage damage;
    std::uint64_t checkLimit;
    bool refused;
    const char* says;
  } cases[] = {
      {"sound", Damage::kNone, std::uint64_t{1} << 30, false, ""},
      {"4 KiB of noise in the middle", Damage::kMiddle, std::uint64_t{1} << 30, true,
       "quick_check: *** in database main *** Page "},
      {"the same, larger than the size checked whole", Damage::kMiddle, 4096, false, ""},
      {"not a database at all", Damage::kNotADatabase, 4096, true, "file is not a database"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path + "/history.db";
    {
      std::string error;
      auto writer = HistoryWriter::Open(path, {}, &error);
      ASSERT_TRUE(writer) << error;
      for (long k = 1; k <= 3000; ++k) writer->Add(Numbered(k), 1000);
      ASSERT_TRUE(writer->Flush(20000));
    }
    if (c.damage == Damage::kMiddle) {
      ASSERT_TRUE(OverwriteMiddle(path));
    }
    if (c.damage == Damage::kNotADatabase) {
      std::string text;
      for (int k = 0; k < 500; ++k) text += "modem\tframe\tevm\n";
      dir.Write("history.db", text);
    }
    HistoryOptions options;
    options.checkLimitBytes = c.checkLimit;
    std::string error;
    auto writer = HistoryWriter::Open(path, options, &error);
    EXPECT_EQ(!writer, c.refused) << error;
    if (!c.refused) continue;
    EXPECT_EQ(error.rfind(path + ": the database is damaged (" + c.says, 0), 0u) << error;
    EXPECT_NE(error.find("); move the file aside"), std::string::npos) << error;
  }
}

// A database found damaged while running is written no more: one line says so, the frames
// waiting and those that come are dropped and counted, and nothing else is tried.
TEST(HistoryFaults, ADatabaseFoundDamagedIsWrittenNoMore) {
  WatchedWriter w;
  ASSERT_TRUE(w.writer) << w.error;
  for (long k = 1; k <= 10; ++k) w.writer->Add(Numbered(k), 1000);
  ASSERT_TRUE(w.writer->Flush(10000));
  std::string why;
  ASSERT_TRUE(PointFramesAtIndex(w.path, &why)) << why;
  for (long k = 11; k <= 15; ++k) w.writer->Add(Numbered(k), 1000);
  ASSERT_TRUE(w.watch.WaitFor([](const auto& l, const auto&) { return !l.empty(); }));
  EXPECT_FALSE(w.writer->Add(Numbered(16), 1000));
  EXPECT_FALSE(w.writer->Flush(1000));
  ASSERT_TRUE(w.watch.WaitFor([](const auto&, const HistoryCounts& c) {
    return c.dropped[static_cast<int>(HistoryDrop::kDamaged)] == 6;
  }));
  const std::vector<std::string> lines = w.watch.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(w.path + ": the database is damaged (database disk image is malformed): "
                                    "no frame is written to it any more",
                           0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("move the file aside"), std::string::npos);
  const HistoryCounts counts = w.watch.Last();
  EXPECT_EQ(counts.written, 10u);
  EXPECT_FALSE(counts.up);
  EXPECT_EQ(counts.failedAttempts, 1u) << "nothing is tried after the damage";
  EXPECT_EQ(w.watch.Metric(kDroppedDamaged), 6);
  EXPECT_EQ(w.watch.Metric("savro_history_up"), 0);
}

// The listeners are told outside the writer's lock: they may ask it anything.
TEST(HistoryFaults, ListenersMayAskTheWriterWhatItHolds) {
  TempDir dir;
  const std::string path = dir.path + "/history.db";
  HistoryWriter* asked = nullptr;
  std::vector<std::uint64_t> seen;
  std::uint64_t countsSeen = 0;
  HistoryOptions options;
  options.batchDelayMs = 1;
  options.onCounts = [&](const HistoryCounts&) {
    if (asked != nullptr) countsSeen = asked->Counts().written;
  };
  std::string error;
  auto writer = HistoryWriter::Open(path, options, &error);
  ASSERT_TRUE(writer) << error;
  asked = writer.get();
  writer->OnCommit([&](std::uint64_t committed) {
    seen.push_back(committed);
    EXPECT_GE(asked->Committed(), committed);
    EXPECT_EQ(asked->LastError(), "");
  });
  for (long k = 1; k <= 100; ++k) writer->Add(Numbered(k), 1000);
  ASSERT_TRUE(writer->Flush(10000));
  writer.reset();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 100u);
  EXPECT_EQ(countsSeen, 100u);
}

// Once a batch fails, a later one that commits makes Flush true again.
TEST(HistoryFaults, AFlushAfterAFailedBatchIsTrueOnceTheDatabaseTakesWritesAgain) {
  WatchedWriter w;
  ASSERT_TRUE(w.writer) << w.error;
  {
    LockHolder other(w.path);
    ASSERT_TRUE(other.Held());
    w.writer->Add(Numbered(1), 1000);
    ASSERT_TRUE(
        w.watch.WaitFor([](const auto&, const HistoryCounts& c) { return c.failedAttempts >= 1; }));
    EXPECT_FALSE(w.writer->Flush(50)) << "frame 1 still waits";
  }
  EXPECT_TRUE(w.writer->Flush(20000)) << w.writer->LastError();
  w.writer->Add(Numbered(2), 1000);
  EXPECT_TRUE(w.writer->Flush(20000)) << w.writer->LastError();
  EXPECT_EQ(w.writer->Committed(), 2u);
}

}
