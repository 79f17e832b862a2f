/*
 * Keeps one Entry per modem name in a map under one mutex. The observer calls write through
 * EntryOf, which makes a missing entry and counts the update; the readers take the same lock and
 * hand out copies, except With, which lends the entry itself. What depends on the present time,
 * the last hour's failures and the sparkline, is worked out at reading, because it ages even when
 * no report comes in.
 */
#include "monitor/FleetState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "analysis/FrameExport.h"
#include "monitor/TimeText.h"

namespace monitor {

namespace {

constexpr std::int64_t kMinuteMs = 60 * 1000;

double FigureOf(const FrameRecord& record, const char* name, double otherwise) {
  for (const auto& [key, value] : record.figures) {
    if (key == name) return value;
  }
  return otherwise;
}

}  // namespace

// Steps are aligned to whole multiples of ten seconds, not to nowMs. With nowMs = 1234567 the last
// step is 123, the first 64 and startMs 640000; a point at 700.5 s falls in step 70, slot 6.
Sparkline SparklineOf(const TrendBuffer& trend, std::int64_t nowMs) {
  Sparkline line;
  const std::int64_t last = nowMs / kSparklineStepMs;
  const std::int64_t first = last - (kSparklineSteps - 1);
  line.startMs = first * kSparklineStepMs;
  line.lowestEvmDb.fill(NAN);
  for (int k = 0; k < trend.Size(); ++k) {
    const TrendPoint& p = trend.At(k);
    const auto step = static_cast<std::int64_t>(std::floor(p.timeS * 1000.0 / kSparklineStepMs));
    // Keeps the index below within the array: the trend may hold points outside the window, on
    // either side.
    if (step < first || step > last) continue;
    double& slot = line.lowestEvmDb[static_cast<std::size_t>(step - first)];
    // The NaN test is needed because a comparison with NaN is false, so an empty slot would
    // otherwise never take its first value.
    if (std::isnan(slot) || p.evmDb < slot) slot = p.evmDb;
  }
  return line;
}

const char* StateName(ModemState state) {
  switch (state) {
    case ModemState::kUp:
      return "up";
    case ModemState::kFailing:
      return "failing";
    case ModemState::kStale:
      return "stale";
    case ModemState::kConnecting:
      break;
  }
  return "connecting";
}

struct FleetState::Entry {
  ModemView view;
  ModemFrame frame;
  TrendBuffer trend{kTrendSpanS};
  // Failures by the minute: slot m % 60 counts those of minute m (since the epoch).
  std::array<int, kHourMinutes> failures{};
  // The minute each slot last counted for, which tells a current count from one left over from an
  // earlier hour.
  std::array<std::int64_t, kHourMinutes> minutes{};
};

FleetState::FleetState(std::function<std::int64_t()> clock)
    : clock(clock ? std::move(clock) : std::function<std::int64_t()>(WallClockMs)) {}

// Defined here because the map's unique_ptrs can delete an Entry only where its type is complete.
FleetState::~FleetState() = default;

FleetState::Entry& FleetState::EntryOf(const FleetModem& modem) {
  std::unique_ptr<Entry>& entry = modems[modem.name];
  if (!entry) {
    entry = std::make_unique<Entry>();
    entry->view.name = modem.name;
  }
  // Refreshed at each report, so the view follows the address the caller gives.
  entry->view.address = modem.address;
  ++entry->view.changes;
  return *entry;
}

// Needs the lock, although const: it writes the entry's view. The window is the present minute and
// the 59 before it; at minute 1000, slots stamped 941 to 1000 count, and older ones are passed
// over without being cleared. The view's changes count stays as it is, since this is no report.
void FleetState::Count(Entry& entry, std::int64_t nowMs) const {
  const std::int64_t minute = nowMs / kMinuteMs;
  int sum = 0;
  for (int k = 0; k < kHourMinutes; ++k) {
    if (entry.minutes[static_cast<std::size_t>(k)] > minute - kHourMinutes) {
      sum += entry.failures[static_cast<std::size_t>(k)];
    }
  }
  entry.view.failuresLastHour = sum;
}

void FleetState::ModemAdded(const FleetModem& modem) {
  const std::lock_guard<std::mutex> hold(lock);
  (void)EntryOf(modem);
}

void FleetState::ModemRemoved(const std::string& name) {
  const std::lock_guard<std::mutex> hold(lock);
  modems.erase(name);
}

void FleetState::FrameTaken(const FleetModem& modem, const FrameRecord& record, bool repeated,
                            const unsigned char* bytes, std::size_t length) {
  const std::lock_guard<std::mutex> hold(lock);
  Entry& e = EntryOf(modem);
  ModemView& v = e.view;
  v.haveFrame = true;
  v.last = record;
  ++v.frames;
  if (repeated) ++v.repeated;
  // One fresh frame ends the run of repeats and so brings a stale modem back to up; the totals
  // above are not reset.
  v.repeatsInARow = repeated ? v.repeatsInARow + 1 : 0;
  v.state = FeedIsStale(v.repeatsInARow) ? ModemState::kStale : ModemState::kUp;
  e.frame.record = record;
  // Null bytes give length 0, and a longer frame is cut to the array's size; the record is kept
  // either way.
  e.frame.length = bytes != nullptr ? std::min(length, e.frame.bytes.size()) : 0;
  if (e.frame.length > 0) std::memcpy(e.frame.bytes.data(), bytes, e.frame.length);
  // Frames without a constellation stay out of the trend. Where the record has no mer_db figure,
  // the EVM stands in for it.
  if (HasConstellation(record)) {
    e.trend.Add(static_cast<double>(record.timeMs) / 1000.0, record.evmDb,
                FigureOf(record, "mer_db", record.evmDb));
  }
}

void FleetState::FailureTaken(const FleetModem& modem, FailureReason reason,
                              const std::string& why) {
  const std::int64_t now = clock();
  const std::lock_guard<std::mutex> hold(lock);
  Entry& e = EntryOf(modem);
  ModemView& v = e.view;
  v.state = ModemState::kFailing;
  v.haveFailure = true;
  v.reason = reason;
  v.reasonText = why;
  v.failureTimeMs = now;
  const std::int64_t minute = now / kMinuteMs;
  // Minute 1000 goes to slot 40. Adding kHourMinutes keeps the index from being negative for a
  // time before the epoch: minute -1 gives 59.
  const std::size_t slot =
      static_cast<std::size_t>(((minute % kHourMinutes) + kHourMinutes) % kHourMinutes);
  // The slot still holds another minute, such as 940 when it is now 1000, so its count starts
  // again from zero.
  if (e.minutes[slot] != minute) {
    e.minutes[slot] = minute;
    e.failures[slot] = 0;
  }
  ++e.failures[slot];
}

void FleetState::UpChanged(const FleetModem& modem, bool up) {
  const std::lock_guard<std::mutex> hold(lock);
  // Leaves the state alone: a modem that has logged in again after a failure still shows as
  // failing until a frame arrives.
  EntryOf(modem).view.up = up;
}

std::vector<ModemView> FleetState::Modems(std::vector<Sparkline>* sparklines) const {
  const std::int64_t now = clock();
  std::vector<ModemView> out;
  const std::lock_guard<std::mutex> hold(lock);
  out.reserve(modems.size());
  if (sparklines != nullptr) sparklines->clear();
  // Both lists are filled in the map's order, so sparkline k belongs to modem k.
  for (const auto& [name, entry] : modems) {
    Count(*entry, now);
    out.push_back(entry->view);
    if (sparklines != nullptr) sparklines->push_back(SparklineOf(entry->trend, now));
  }
  return out;
}

bool FleetState::Modem(const std::string& name, ModemView* out) const {
  const std::int64_t now = clock();
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = modems.find(name);
  if (found == modems.end()) return false;
  Count(*found->second, now);
  *out = found->second->view;
  return true;
}

bool FleetState::With(const std::string& name,
                      const std::function<void(const ModemView&)>& use) const {
  const std::int64_t now = clock();
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = modems.find(name);
  if (found == modems.end()) return false;
  Count(*found->second, now);
  // Runs with the mutex held, which is not recursive: `use` must not call this object's locking
  // methods, and must not keep the reference after it returns.
  use(found->second->view);
  return true;
}

bool FleetState::LastFrame(const std::string& name, ModemFrame* out) const {
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = modems.find(name);
  if (found == modems.end() || !found->second->view.haveFrame) return false;
  *out = found->second->frame;
  return true;
}

bool FleetState::Trend(const std::string& name, std::int64_t nowMs, std::vector<TrendPoint>* out,
                       Sparkline* sparkline) const {
  const std::lock_guard<std::mutex> hold(lock);
  const auto found = modems.find(name);
  if (found == modems.end()) return false;
  const TrendBuffer& trend = found->second->trend;
  // Cut off by the caller's nowMs, not by the newest point, so the list empties once a modem's
  // frames have stopped for ten minutes.
  const double from = static_cast<double>(nowMs) / 1000.0 - kTrendSpanS;
  out->clear();
  for (int k = 0; k < trend.Size(); ++k) {
    if (trend.At(k).timeS >= from) out->push_back(trend.At(k));
  }
  if (sparkline != nullptr) *sparkline = SparklineOf(trend, nowMs);
  return true;
}

}
