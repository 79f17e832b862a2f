#pragma once
// The documents of the web view's API, version 1, in JSON, and its events (Server-Sent
// Events), made from the fleet's state. Field names are those of the metrics' labels and the
// JSON lines (modem, model, modulation, reason, evm_db, mer_db, frame, time, ...); times are
// given both as the one time format ("time") and in milliseconds since the epoch
// ("time_ms"); a figure that does not apply, or is infinite, is null.
//
// One modem (in /api/v1/modems, /api/v1/modems/NAME and each event):
//   {"modem":"north","address":"10.0.0.1:21","state":"up","up":true,
//    "reason":null,"reason_text":null,"failure_time_ms":null,
//    "frame":17,"time":"2026-12-21T06:12:08.642Z","time_ms":1798092728642,
//    "model":"RDX-7310","modulation":"QPSK","evm_db":29.74,"mer_db":29.74,
//    "diagnosis":"noise only","frames_total":17,"repeated_frames_total":0,
//    "repeats_in_a_row":0,"failures_last_hour":0}
// state is "up", "failing" (reason and reason_text say why: the label and the words of the
// reason line), "stale" (the same frame again and again) or "connecting" (nothing yet).
#include <cstdint>
#include <string>
#include <vector>

#include "monitor/FleetState.h"

namespace monitor {

std::string ModemJson(const ModemView& modem);

// /api/v1/modems: {"api":"v1","version":...,"time_ms":NOW,"modems":[MODEM + "sparkline":
// {"start_ms":..,"step_ms":10000,"evm_db":[..60..]}, ...]} (each step's lowest EVM, null for
// a step without a frame); sparklines[k] is modems[k]'s.
std::string FleetJson(const std::vector<ModemView>& modems,
                      const std::vector<Sparkline>& sparklines, std::int64_t nowMs,
                      const std::string& version);

// /api/v1/modems/NAME: MODEM + "time_ms_now", "figures" (the last frame's, by name), the
// sparkline and "trend":{"time_ms":[...],"evm_db":[...],"mer_db":[...]} (ten minutes at most).
std::string ModemDetailJson(const ModemView& modem, const std::vector<TrendPoint>& trend,
                            const Sparkline& sparkline, std::int64_t nowMs);

// /api/v1/modems/NAME/frame: the last frame: "modem", "frame", "time", "time_ms", "model",
// "modulation", "evm_db", "has_constellation", "power" (the estimator's reference power, in
// squared sample units: the EVM ring of a limit L dB has the radius sqrt(power) 10^(-L/20)),
// "points" (the constellation's ideal points), "samples" (I and Q, 0..255), "decisions" (the
// ideal point the estimator chose for each sample), "figures" (the analysis's, every one, and
// the offsets as the window's panel writes them: i_offset_text "+0.12 ± 0.05") and
// "diagnosis". Points as {"i":[...],"q":[...]}.
std::string FrameJson(const std::string& name, const ModemFrame& frame);

// The events: "event: modem" with MODEM as its data, one a frame, failure or change of a
// modem; "event: removed" with {"modem":NAME} when a modem leaves the fleet.
std::string ModemEvent(const ModemView& modem);
std::string RemovedEvent(const std::string& name);

// The sparkline object.
std::string SparklineJson(const Sparkline& sparkline);

}
