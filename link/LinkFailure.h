#pragma once
// Why a call of the modem link failed, as one table: each reason has the label it is counted
// by (the metrics' `reason` label: short, fixed, lower case) and the words a person reads on
// the `reason:` line ("connection refused"), and the layer's last-error values map to the
// reasons here only. Where the server's own reply is the reason (a refused login, an error
// reply, a broken conversation), it is worth showing with them (showsServerReply).
#include <cstddef>
#include <string>

#include "platform/WinTypes.h"

enum class LinkReason {
  kRefused,                // the modem's port refused the connection
  kUnreachable,            // no route to the modem's host
  kConnectTimeout,         // connecting with the login outlived its deadline
  kTimeout,                // a reply or the whole fetch outlived its deadline
  kNoGreeting,             // connected, but no usable 220 greeting came
  kLoginRefused,           // USER or PASS answered with a refusal
  kNameNotFound,           // the host name did not resolve
  kAddressNotValid,        // the address text is no address
  kPortOutOfRange,         // the port is not 1..65535
  kDataConnectionNotMade,  // the modem's data connection was not made
  kReplyTooLong,           // a reply passed the bound on its length
  kRefusedByServer,        // an error reply (4xx, 5xx) to a command
  kBrokenConversation,     // a reply out of place or malformed, or a 421: given up
  kClosed,                 // the modem closed the control connection
  kCancelled,              // a stop signal cut the wait short
  kNotAFrame,              // every call went through, but the file was no frame
  kOther,                  // anything else of the layer
  kCount
};

inline constexpr int kLinkReasonCount = static_cast<int>(LinkReason::kCount);

struct LinkFailure {
  LinkReason reason;
  const char* label;  // "refused", "timeout", ...
  const char* text;   // "connection refused", "timed out", ...
  bool showsServerReply;
};

// The reason of the layer's last-error value; `connecting`: the failure ended a connect with
// its login, not a fetch. ERROR_SUCCESS is a fetch whose calls all went through: what came
// was not a frame.
LinkReason ReasonOfLinkError(DWORD error, bool connecting);
// The row of a reason (of kOther for a value that is none).
const LinkFailure& DescribeLinkReason(LinkReason reason);
// The row of the reason of a last-error value.
const LinkFailure& DescribeLinkFailure(DWORD error, bool connecting);

// A server's text made safe to print on one line: control characters and backslashes
// escaped (\r, \n, \t, \\, \xNN), and cut to maxBytes of the original with "..." after.
std::string EscapeServerText(const char* text, std::size_t maxBytes = 160);
