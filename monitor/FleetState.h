#pragma once
// Every modem of the fleet as the web view shows it, kept in memory: its state (up, failing
// with its reason, stale, or still connecting), its last frame (bytes, record, diagnosis),
// the failures of the last hour and the EVM and MER of the last ten minutes. Fed by the
// collector (it is a FleetObserver), read by the web view's handlers: safe from any thread,
// one lock, held only to copy. Modems come and go as the collector says (a reload adds and
// removes them); a modem removed takes everything of it along.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/TrendBuffer.h"
#include "monitor/FleetObserver.h"

namespace monitor {

enum class ModemState {
  kConnecting,  // neither a frame nor a failure yet
  kUp,          // the last word was a frame
  kFailing,     // the last word was a failure (its reason kept)
  kStale,       // frames come, but the same frame again and again (a frozen demodulator)
};

// The word of a state: "connecting", "up", "failing", "stale".
const char* StateName(ModemState state);

// One modem as it stands: what a table row and an event show.
struct ModemView {
  std::string name;
  std::string address;
  ModemState state = ModemState::kConnecting;
  bool up = false;  // connected and fetching (savro_modem_up)
  bool haveFailure = false;
  FailureReason reason = FailureReason::kOther;  // of the last failure
  std::string reasonText;                        // its words, as the reason line gives them
  std::int64_t failureTimeMs = 0;
  bool haveFrame = false;
  FrameRecord last;  // the last frame's record (its number, time, figures, diagnosis)
  long frames = 0;
  long repeated = 0;
  int repeatsInARow = 0;
  int failuresLastHour = 0;   // counted by the minute: the failures of the last 60 minutes
  std::uint64_t changes = 0;  // counts every update of this modem
};

// The lowest EVM of the frames (with a constellation) in each of the 60 ten-second steps that
// end with the one holding the time asked for; NaN for a step without one.
inline constexpr int kSparklineSteps = 60;
inline constexpr std::int64_t kSparklineStepMs = 10000;
struct Sparkline {
  std::int64_t startMs = 0;  // the first step's start
  std::array<double, kSparklineSteps> lowestEvmDb{};
};
// The sparkline of a trend's points at nowMs.
Sparkline SparklineOf(const TrendBuffer& trend, std::int64_t nowMs);

// The last frame's bytes beside its record.
struct ModemFrame {
  FrameRecord record;
  std::array<unsigned char, 2050> bytes{};
  std::size_t length = 0;
};

class FleetState : public FleetObserver {
 public:
  static constexpr double kTrendSpanS = 600.0;
  static constexpr int kHourMinutes = 60;

  // `clock` gives the wall time in milliseconds (WallClockMs unless a test gives another).
  explicit FleetState(std::function<std::int64_t()> clock = {});
  ~FleetState() override;
  FleetState(const FleetState&) = delete;
  FleetState& operator=(const FleetState&) = delete;

  void ModemAdded(const FleetModem& modem) override;
  void ModemRemoved(const std::string& name) override;
  void FrameTaken(const FleetModem& modem, const FrameRecord& record, bool repeated,
                  const unsigned char* bytes, std::size_t length) override;
  void FailureTaken(const FleetModem& modem, FailureReason reason, const std::string& why) override;
  void UpChanged(const FleetModem& modem, bool up) override;

  // Every modem, by name; with each one's sparkline now into *sparklines when it is given.
  std::vector<ModemView> Modems(std::vector<Sparkline>* sparklines = nullptr) const;
  // One modem; false when there is none of that name.
  bool Modem(const std::string& name, ModemView* out) const;
  // Calls `use` with the modem as it stands, under the lock (so without a copy: the events
  // are made this way, once a frame); false when there is none of that name.
  bool With(const std::string& name, const std::function<void(const ModemView&)>& use) const;
  // The modem's last frame; false without one (or without the modem).
  bool LastFrame(const std::string& name, ModemFrame* out) const;
  // The EVM and MER of the modem's frames with a constellation of the last ten minutes before
  // nowMs, oldest first, times in wall seconds, and its sparkline then when one is asked for.
  bool Trend(const std::string& name, std::int64_t nowMs, std::vector<TrendPoint>* out,
             Sparkline* sparkline = nullptr) const;

  std::int64_t Now() const { return clock(); }

 private:
  struct Entry;
  Entry& EntryOf(const FleetModem& modem);  // with `lock` held: made when it is new
  void Count(Entry& entry, std::int64_t nowMs) const;

  std::function<std::int64_t()> clock;
  mutable std::mutex lock;
  std::map<std::string, std::unique_ptr<Entry>> modems;
};

}
