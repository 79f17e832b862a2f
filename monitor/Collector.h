#pragma once
// What savro-monitor does with each modem's frames and failures, wherever they come from
// (the fleet loop, or the one blocking session of a single modem): decodes the frame,
// prints its line (TSV or JSON), keeps its bytes under --save with a frames.tsv index (the
// files numbered on after the highest frame the folder holds already), updates the
// Prometheus exporter and queues the frame for the history; failures are reported on
// standard error (plainly, or through the structured log), counted by reason and queued for
// the history too, and so is a modem whose frames name another model than before (another
// device at its address, or the same one changed). Runs on the caller's thread.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "monitor/FleetLoop.h"
#include "monitor/FleetObserver.h"
#include "monitor/FrameDecoder.h"
#include "monitor/LineFormat.h"

namespace monitor {

struct FleetChange;
class MetricsExporter;
class HistoryWriter;
class Logger;

struct CollectorOptions {
  LineColumns columns;  // of the TSV lines; columns.modem also names the save folders
  bool json = false;    // JSON lines instead of TSV
  std::string saveDir;  // "": frames are not kept
  std::int64_t intervalMs = 1000;
  long long count = -1;  // frames printed per modem before it is done; -1: no end
  bool lines = true;     // false (--format none): no line a frame on `out`
  // Where failures and the other events are told; null: plainly on `err`, as always.
  Logger* log = nullptr;
};

class Collector : public FleetListener {
 public:
  // The modems by their slot in the loop (0 .. size - 1). exporter and history may be null;
  // out is where the lines go (standard output), err where failures are told (standard
  // error).
  Collector(std::vector<FleetModem> modems, CollectorOptions options, MetricsExporter* exporter,
            HistoryWriter* history, std::FILE* out, std::FILE* err);
  ~Collector() override;
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;

  // The column names, when a header is asked for (TSV lines only).
  void PrintHeader();

  // Tells `observer` (null: none) of every modem now, and from here on of what comes.
  void SetObserver(FleetObserver* observer);

  // The fleet loop's reports.
  void Frame(std::size_t modem, const unsigned char* bytes, std::size_t length,
             std::int64_t durationMs) override;
  void Failed(std::size_t modem, FailureReason reason, DWORD error,
              const char* serverText) override;
  void Up(std::size_t modem, bool up) override;

  // A frame decoded elsewhere (the single session's scope): record's frame fields filled,
  // the rest (time, modem, number) filled here. bytes may be null when none are kept.
  void Accept(std::size_t modem, FrameRecord record, const unsigned char* bytes, std::size_t length,
              std::int64_t durationMs);

  // The change a reload made to the loop: the removed modems' series go from the exporter
  // (their saved frames and history stay), the added ones start from their first frame.
  void Apply(const FleetChange& change);

  // True when every modem has printed its count of frames (at once for a count of 0).
  bool Done() const;
  // True when a frame could not be written under --save.
  bool SaveFailed() const { return saveFailed; }

  // The folder a modem's frames go to under --save (DIR, or DIR/NAME with several modems:
  // a '/' of the name, and a name that starts with '.', are written with '_').
  std::string SaveFolder(std::size_t modem) const;

 private:
  struct Modem;
  void AddModem(std::size_t slot, FleetModem modem);
  void RemoveModem(std::size_t slot);
  void Save(Modem& m, const unsigned char* bytes, std::size_t length, std::int64_t timeMs);
  void CheckIdentity(Modem& m, const FrameRecord& record);
  void CannotWrite(const std::string& path);

  std::vector<std::unique_ptr<Modem>> modems;
  CollectorOptions options;
  MetricsExporter* exporter;
  HistoryWriter* history;
  FleetObserver* observer = nullptr;
  std::FILE* out;
  std::FILE* err;
  std::unique_ptr<Logger> plainLog;  // on err, without options.log
  Logger* log;
  std::size_t modemsDone = 0;
  bool saveFailed = false;
};

}
