#pragma once
// The report of --report FILE: one TSV row per modem of the history, under a header,
//   modem frames first last best_db worst_db mean_db minutes_below
// over the frames with a constellation (others are left out), from --since on, for one modem
// with --modem. best_db is the highest EVM in dB and worst_db the lowest; mean_db is the mean
// of the linear error power (10^(-dB/10)) written back in dB. minutes_below adds up the time
// between consecutive frames that are both below --limit, leaving out a gap of more than
// three polling intervals (the modem was not being watched); "-" without a limit. A modem
// whose frames are all left out shows 0 frames and "-" for the rest.
//
// The report reads the raw frames and, before them, the minute rows they were rolled up into
// (monitor/HistoryMinutes.h), with the same rules: frames, first, last, best_db and worst_db
// come out exact; mean_db the same up to the rounding of the minute's mean (well within
// 1e-9 dB); minutes_below is exact for every minute whose measured frames all lie on one
// side of the limit (each of its gaps counted or not, the gap to the next minute too), and a
// minute with frames on both sides counts the share of its time that ShareBelow gives (as if
// its EVM were spread evenly between its lowest and highest), so that the error is at most
// that minute's time and the gaps on either side of it. With --since, a minute row counts
// when its first measured frame is at or after TIME (exact at a minute's start).
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/HistorySpan.h"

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

// The figures of one modem's spans of measured frames (frames and minutes), in time order.
class ReportSum {
 public:
  ReportSum(const std::string& modem, const ReportOptions& options);
  void Add(const FrameSpan& span);
  ReportRow Row() const;

 private:
  ReportRow row;
  const ReportOptions& options;
  FrameSpan all;
  FrameSpan previous;
  double belowMs = 0.0;
};

extern const char kReportHeader[];
std::string ReportLine(const ReportRow& row, const ReportOptions& options);

// The rows of the report, a modem each. False with *error when the database cannot be read.
bool ReadReport(const ReportOptions& options, std::vector<ReportRow>* rows, std::string* error);
// The whole report (header and rows, each ending in a line break) into *out. False with
// *error when the database cannot be read.
bool WriteReport(const ReportOptions& options, std::string* out, std::string* error);

}
