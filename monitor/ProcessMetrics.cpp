/*
 * Reads the running process's own figures from the Linux proc file system and writes them as the
 * usual process_* families. ReadProcessFigures gathers the raw text and the system's units,
 * ParseProcessStat turns the stat line into seconds and bytes, and WriteProcessMetrics writes what
 * was obtained. The have flags link the steps: a figure that could not be read is left out of the
 * exposition instead of appearing as 0. WriteBuildInfo stands apart and needs none of these.
 */
#include "monitor/ProcessMetrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "monitor/Exposition.h"

namespace monitor {

namespace {

// The fields of stat after the command name, counted from the state (the third field).
constexpr std::size_t kUtime = 14 - 3;
constexpr std::size_t kStime = 15 - 3;
constexpr std::size_t kStartTime = 22 - 3;
constexpr std::size_t kVsize = 23 - 3;
// The highest index used, 21, so ParseProcessStat's one size check against it covers the others as
// well.
constexpr std::size_t kRss = 24 - 3;

// A file that cannot be opened gives an empty line, which ParseProcessStat refuses for want of
// parentheses.
std::string FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The btime line of /proc/stat: when the system started, seconds since the epoch; 0 without.
double BootSeconds(const std::string& proc) {
  std::ifstream in(proc + "/stat");
  for (std::string line; std::getline(in, line);) {
    // rfind from position 0 matches only at the start of the line; the number begins after the six
    // characters of "btime ".
    if (line.rfind("btime ", 0) == 0) return std::strtod(line.c_str() + 6, nullptr);
  }
  return 0;
}

bool CountEntries(const std::string& folder, std::uint64_t* count) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  *count = 0;
  while (const dirent* entry = ::readdir(dir)) {
    // Skips the folder's own "." and ".." entries.
    if (entry->d_name[0] != '.') ++*count;
  }
  ::closedir(dir);
  return true;
}

}  // namespace

// Fills *out only after every needed field has parsed, so a refused line leaves it untouched. The
// tick rate must be positive, which also turns away the -1 of a failed sysconf.
bool ParseProcessStat(const std::string& line, double ticksPerSecond, double pageBytes,
                      double bootSeconds, ProcessFigures* out) {
  // The command name may itself hold spaces and parentheses, so the fields are counted from the
  // last ')': for "42 (a) b) S 1" the rest is " S 1", and index 0 is the state.
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos || line.find('(') == std::string::npos || ticksPerSecond <= 0) {
    return false;
  }
  std::istringstream rest(line.substr(close + 1));
  std::vector<std::string> fields;
  for (std::string field; rest >> field;) fields.push_back(field);
  if (fields.size() <= kRss) return false;
  const auto number = [&](std::size_t index, double* value) {
    char* end = nullptr;
    *value = std::strtod(fields[index].c_str(), &end);
    // The whole field must be a number: an empty conversion or trailing characters refuse the
    // line.
    return end != fields[index].c_str() && *end == '\0';
  };
  double utime = 0, stime = 0, start = 0, vsize = 0, rss = 0;
  if (!number(kUtime, &utime) || !number(kStime, &stime) || !number(kStartTime, &start) ||
      !number(kVsize, &vsize) || !number(kRss, &rss)) {
    return false;
  }
  out->haveStat = true;
  // At 100 ticks a second, 250 user and 50 system ticks make 3 seconds.
  out->cpuSeconds = (utime + stime) / ticksPerSecond;
  out->virtualBytes = vsize;
  out->residentBytes = rss * pageBytes;
  // The field counts ticks since boot: 5000 at 100 a second is 50 seconds after bootSeconds.
  // Without a boot time the result is 0, which WriteProcessMetrics takes as unknown.
  out->startTimeSeconds = bootSeconds > 0 ? bootSeconds + start / ticksPerSecond : 0;
  return true;
}

// `proc` chooses where the files are read, while the tick rate, page size and descriptor limit
// come from the running system. The parse result is dropped because haveStat already records it.
ProcessFigures ReadProcessFigures(const std::string& proc) {
  ProcessFigures figures;
  (void)ParseProcessStat(FirstLine(proc + "/self/stat"), static_cast<double>(sysconf(_SC_CLK_TCK)),
                         static_cast<double>(sysconf(_SC_PAGESIZE)), BootSeconds(proc), &figures);
  figures.haveFds = CountEntries(proc + "/self/fd", &figures.openFds);
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    figures.haveMaxFds = true;
    // The soft limit, the one at which opening a descriptor fails.
    figures.maxFds = static_cast<std::uint64_t>(limit.rlim_cur);
  }
  return figures;
}

void WriteProcessMetrics(const ProcessFigures& f, ExpositionWriter& w) {
  if (f.haveStat) {
    w.Family("process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
             "counter");
    w.Sample("process_cpu_seconds_total", "", f.cpuSeconds);
  }
  if (f.haveFds) {
    w.Family("process_open_fds", "Number of open file descriptors.", "gauge");
    w.Sample("process_open_fds", "", f.openFds);
  }
  if (f.haveMaxFds) {
    w.Family("process_max_fds", "Maximum number of open file descriptors.", "gauge");
    w.Sample("process_max_fds", "", f.maxFds);
  }
  if (f.haveStat) {
    w.Family("process_virtual_memory_bytes", "Virtual memory size in bytes.", "gauge");
    w.Sample("process_virtual_memory_bytes", "", f.virtualBytes);
    w.Family("process_resident_memory_bytes", "Resident memory size in bytes.", "gauge");
    w.Sample("process_resident_memory_bytes", "", f.residentBytes);
  }
  if (f.haveStat && f.startTimeSeconds > 0) {
    w.Family("process_start_time_seconds", "Start time of the process since unix epoch in seconds.",
             "gauge");
    w.Sample("process_start_time_seconds", "", f.startTimeSeconds);
  }
}

// The sample is a constant 1; the information is in its labels.
void WriteBuildInfo(const std::string& version, const std::string& revision, ExpositionWriter& w) {
  std::string labels = ExpositionWriter::LabelText("revision", revision);
  ExpositionWriter::AddLabel(&labels, "version", version);
  w.Family("savro_monitor_build_info",
           "1, with the version of savro-monitor and the commit it was built from", "gauge");
  w.Sample("savro_monitor_build_info", labels, std::uint64_t{1});
}

}  // namespace monitor
