#pragma once
// The report of --report FILE: one TSV row per modem of the history, under a header,
//   modem frames first last best_db worst_db mean_db minutes_below
// over the frames with a constellation (others are left out), from --since on, for one modem
// with --modem. best_db is the highest EVM in dB and worst_db the lowest; mean_db is the mean
// of the linear error power (10^(-dB/10)) written back in dB. minutes_below adds up the time
// between consecutive frames that are both below --limit, leaving out a gap of more than
// three polling intervals (the modem was not being watched); "-" without a limit. A modem
// whose frames are all left out shows 0 frames and "-" for the rest.
#include <cstdint>
#include <string>
#include <vector>

namespace monitor {

struct ReportOptions {
  std::string path;
  bool haveSince = false;
  std::int64_t sinceMs = 0;
  std::string modem;  // empty: every modem
  bool haveLimit = false;
  double limitDb = 0.0;
};

// One frame as the report reads it.
struct ReportFrame {
  std::int64_t timeMs;
  double evmDb;
  int intervalMs;
  bool constellation;
};

struct ReportRow {
  std::string modem;
  long frames = 0;
  std::int64_t firstMs = 0, lastMs = 0;
  double bestDb = 0.0, worstDb = 0.0, meanDb = 0.0;
  double minutesBelow = 0.0;
};

// The figures of one modem's frames, in time order.
ReportRow SummariseFrames(const std::string& modem, const std::vector<ReportFrame>& frames,
                          const ReportOptions& options);

extern const char kReportHeader[];
std::string ReportLine(const ReportRow& row, const ReportOptions& options);

// The whole report (header and rows, each ending in a line break) into *out. False with
// *error when the database cannot be read.
bool WriteReport(const ReportOptions& options, std::string* out, std::string* error);

}
