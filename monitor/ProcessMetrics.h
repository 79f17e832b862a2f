#pragma once
// The series every Prometheus exporter serves about itself, read when a scrape comes:
//   process_cpu_seconds_total        user and system CPU time (utime + stime of /proc/self/stat)
//   process_resident_memory_bytes    resident set size (rss pages of /proc/self/stat)
//   process_virtual_memory_bytes     virtual memory size (vsize of /proc/self/stat)
//   process_open_fds                 the entries of /proc/self/fd
//   process_max_fds                  the soft limit on open files (RLIMIT_NOFILE)
//   process_start_time_seconds       when the process started, seconds since the epoch
//                                    (starttime of /proc/self/stat after btime of /proc/stat)
// with the names, types and help texts the Prometheus client libraries give them; and
//   savro_monitor_build_info{version,revision}  1: the version --version says, and the git
//                                               commit it was built from ("unknown" outside a
//                                               checkout)
// A figure that cannot be read (no /proc) is left out, not made up.
#include <cstdint>
#include <string>

namespace monitor {

class ExpositionWriter;

struct ProcessFigures {
  bool haveStat = false;  // the figures of /proc/self/stat
  double cpuSeconds = 0;
  double residentBytes = 0;
  double virtualBytes = 0;
  double startTimeSeconds = 0;  // 0 when /proc/stat has no btime
  bool haveFds = false;
  std::uint64_t openFds = 0;
  bool haveMaxFds = false;
  std::uint64_t maxFds = 0;
};

// The process's figures now, from `proc` (the proc file system's mount point).
ProcessFigures ReadProcessFigures(const std::string& proc = "/proc");

// Reads the fields of a /proc/PID/stat line after the command name (which may hold spaces and
// parentheses of its own); false when the line is not one. `ticksPerSecond` and `pageBytes`
// are the system's (sysconf), `bootSeconds` the btime of /proc/stat (0: unknown).
bool ParseProcessStat(const std::string& line, double ticksPerSecond, double pageBytes,
                      double bootSeconds, ProcessFigures* out);

void WriteProcessMetrics(const ProcessFigures& figures, ExpositionWriter& writer);
void WriteBuildInfo(const std::string& version, const std::string& revision,
                    ExpositionWriter& writer);

}  // namespace monitor
