// The process's own series, as the Prometheus client libraries define them: read from a stat
// line whatever its command name holds, and from this very process, whose open files and
// memory the test changes and sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "monitor/Exposition.h"
#include "monitor/ProcessMetrics.h"

using monitor::ProcessFigures;

namespace {

// A stat line with the command name `comm` and the figures the monitor reads: utime 250 and
// stime 50 ticks, starttime 1000 ticks, vsize 123456789 bytes, rss 2000 pages.
std::string StatLine(const std::string& comm) {
  // The name stands between the parentheses unescaped, so it can bring spaces and parentheses of
  // its own. Counting the process id as field 1 and the name as field 2, utime is field 14, stime
  // 15, starttime 22, vsize 23 and rss 24.
  return "4242 (" + comm +
         ") S 1 4242 4242 0 -1 4194560 900 0 0 0 250 50 0 0 20 0 3 0 1000 123456789 2000 "
         "18446744073709551615 1 1 0 0 0 0 0 0 0 0 0 0 17 3 0 0 0 0 0";
}

// The fields have to be counted from the last closing parenthesis. With the name "x) S 9 (y",
// counting from the first one would take the 9 and the rest of the name for fields and shift all
// figures after them.
TEST(ProcessMetrics, ReadsTheStatLineWhateverTheCommandNameHolds) {
  for (const char* comm : {"savro-monitor", "a b", "x) S 9 (y", "))", ""}) {
    ProcessFigures f;
    ASSERT_TRUE(monitor::ParseProcessStat(StatLine(comm), 100, 4096, 1700000000, &f)) << comm;
    // 250 + 50 ticks at 100 ticks a second are 3 s.
    EXPECT_DOUBLE_EQ(f.cpuSeconds, 3.0) << comm;
    EXPECT_DOUBLE_EQ(f.virtualBytes, 123456789);
    EXPECT_DOUBLE_EQ(f.residentBytes, 2000.0 * 4096);
    // The start is the boot time plus starttime: 1700000000 + 1000 / 100.
    EXPECT_DOUBLE_EQ(f.startTimeSeconds, 1700000010);
  }
  ProcessFigures f;
  // A boot time of 0 stands for unknown. The line still parses, but the start time stays 0 and
  // does not become 10, which would pass for a real moment.
  EXPECT_TRUE(monitor::ParseProcessStat(StatLine("m"), 100, 4096, 0, &f));
  EXPECT_EQ(f.startTimeSeconds, 0) << "no boot time, no start time";
  // In turn: nothing at all, no parentheses, a line cut at 60 characters, which keeps the CPU
  // ticks but ends before starttime, and a word that is no number in the place of utime.
  for (const std::string& broken :
       {std::string(""), std::string("4242 savro S 1"), StatLine("m").substr(0, 60),
        std::string("4242 (m) S 1 2 3 4 5 6 7 8 9 10 x 50 0 0 20 0 3 0 1000 123456789 2000")}) {
    ProcessFigures none;
    EXPECT_FALSE(monitor::ParseProcessStat(broken, 100, 4096, 0, &none)) << broken;
    EXPECT_FALSE(none.haveStat);
  }
}

TEST(ProcessMetrics, ThisProcessesFiguresFollowWhatItDoes) {
  const ProcessFigures before = monitor::ReadProcessFigures();
  ASSERT_TRUE(before.haveStat);
  ASSERT_TRUE(before.haveFds);
  std::vector<int> opened;
  // The descriptors stay open until the second reading is taken; closing them earlier would hide
  // the difference of five.
  for (int k = 0; k < 5; ++k) opened.push_back(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  // Memory written to is resident: 64 MiB of it shows.
  std::vector<char> touched(64u << 20, 1);
  const ProcessFigures after = monitor::ReadProcessFigures();
  for (int fd : opened) ::close(fd);
  EXPECT_EQ(after.openFds, before.openFds + 5);
  // Half of the 64 MiB is enough, because other memory of the process may come or go between the
  // readings. Naming an element in the message keeps the vector in use after the second reading.
  EXPECT_GT(after.residentBytes, before.residentBytes + 32.0 * (1 << 20)) << touched[12345];
  EXPECT_GE(after.virtualBytes, after.residentBytes);
  EXPECT_GE(after.cpuSeconds, before.cpuSeconds);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  EXPECT_TRUE(after.haveMaxFds);
  // The figure is the soft limit, the one that open() runs into, not the hard one.
  EXPECT_EQ(after.maxFds, limit.rlim_cur);
  const double now = static_cast<double>(std::time(nullptr));
  // std::time gives whole seconds, so a start within the current second may lie slightly above it.
  EXPECT_LE(after.startTimeSeconds, now + 1);
  EXPECT_GT(after.startTimeSeconds, now - 24 * 3600) << "a test process started today";
}

TEST(ProcessMetrics, WritesTheLibrariesNamesAndTheBuild) {
  ProcessFigures f;
  ASSERT_TRUE(monitor::ParseProcessStat(StatLine("m"), 100, 4096, 1700000000, &f));
  f.haveFds = true;
  f.openFds = 12;
  f.haveMaxFds = true;
  f.maxFds = 16384;
  std::string text;
  {
    monitor::ExpositionWriter writer(&text);
    monitor::WriteProcessMetrics(f, writer);
    monitor::WriteBuildInfo("0.12.0+git.3.abc1234", "abc1234", writer);
  }
  // Each string holds the TYPE line and its sample together, so nothing may come between them.
  // Large values must appear as plain digits, not with an exponent, and the build's labels come in
  // alphabetical order.
  for (const char* line :
       {"# TYPE process_cpu_seconds_total counter\nprocess_cpu_seconds_total 3\n",
        "# TYPE process_open_fds gauge\nprocess_open_fds 12\n",
        "# TYPE process_max_fds gauge\nprocess_max_fds 16384\n",
        "# TYPE process_virtual_memory_bytes gauge\nprocess_virtual_memory_bytes 123456789\n",
        "# TYPE process_resident_memory_bytes gauge\nprocess_resident_memory_bytes 8192000\n",
        "# TYPE process_start_time_seconds gauge\nprocess_start_time_seconds 1700000010\n",
        "savro_monitor_build_info{revision=\"abc1234\",version=\"0.12.0+git.3.abc1234\"} 1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
  std::string none;
  {
    // With every have flag unset, not even a TYPE line may be written.
    monitor::ExpositionWriter writer(&none);
    monitor::WriteProcessMetrics(ProcessFigures{}, writer);
  }
  EXPECT_EQ(none, "") << "a figure that cannot be read is left out";
}

}  // namespace
