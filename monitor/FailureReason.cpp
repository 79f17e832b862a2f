/*
 * Turns a failure reason into its label text and back through one table indexed by the reason's
 * numeric value, and sums a set of failure counts.
 */
#include "monitor/FailureReason.h"

#include <cstring>

namespace monitor {

namespace {

// Entry k names the reason whose value is k, so the order here must follow the enum's.
const char* const kNames[kFailureReasonCount] = {
    "refused",        "timeout",           "no_greeting",       "login_refused",
    "name_not_found", "address_not_valid", "port_out_of_range", "data_connection",
    "reply_too_long", "refused_file",      "bad_frame",         "lost"};

}  // namespace

const char* ReasonName(FailureReason reason) {
  const int index = static_cast<int>(reason);
  return index >= 0 && index < kFailureReasonCount ? kNames[index] : "unknown";
}

// The match is exact, case included; an unknown name leaves *out untouched.
bool ReasonFromName(const char* name, FailureReason* out) {
  for (int k = 0; k < kFailureReasonCount; ++k) {
    if (std::strcmp(name, kNames[k]) == 0) {
      *out = static_cast<FailureReason>(k);
      return true;
    }
  }
  return false;
}

std::uint64_t FailureCounts::Total() const {
  std::uint64_t total = 0;
  for (std::uint64_t count : counts) total += count;
  return total;
}

}
