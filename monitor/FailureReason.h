#pragma once
// Why a modem's connect or fetch failed, as the collector counts it and exports it in the
// `reason` label. The names are the label values: short, fixed, lower case.
#include <array>
#include <cstdint>

namespace monitor {

enum class FailureReason {
  kRefused,          // the modem's port refused the connection
  kTimeout,          // connecting, a reply or the whole fetch outlived its deadline
  kNoGreeting,       // connected, but no usable 220 greeting came
  kLoginRefused,     // USER or PASS answered with a refusal
  kNameNotFound,     // the host name did not resolve
  kAddressNotValid,  // the address text is no address
  kPortOutOfRange,   // the port is not 1..65535
  kDataConnection,   // the modem's data connection was not made
  kReplyTooLong,     // a reply passed the bound on its length
  kRefusedFile,      // RETR of the frame was answered with a refusal
  kBadFrame,         // the data was not a frame (too short, too long)
  kLost,             // the control connection ended or failed mid-conversation
  kCount
};

inline constexpr int kFailureReasonCount = static_cast<int>(FailureReason::kCount);

// The label value of a reason ("refused", "timeout", ...).
const char* ReasonName(FailureReason reason);
// The reason of a label value; false for a name that is none.
bool ReasonFromName(const char* name, FailureReason* out);

// Failures of one modem counted by reason.
class FailureCounts {
 public:
  void Add(FailureReason reason) { ++counts[Index(reason)]; }
  std::uint64_t Count(FailureReason reason) const { return counts[Index(reason)]; }
  std::uint64_t Total() const;

 private:
  static std::size_t Index(FailureReason reason) { return static_cast<std::size_t>(reason); }
  std::array<std::uint64_t, kFailureReasonCount> counts{};
};

}
