/*
 * Maps error values of the connection layer to reasons, and reasons to fixed rows of label, text
 * and a flag for the server's reply. An error passes through the switch first and the resulting
 * reason then indexes the table, so callers that already hold a reason can enter at the second
 * step. The rows are constant and live as long as the program, so the references handed out stay
 * valid. Server text takes a separate path, which escapes and shortens it for printing.
 */
#include "link/LinkFailure.h"

#include <cstdio>

#include "platform/LastError.h"

namespace {

using R = LinkReason;

// In the order of the reasons.
constexpr LinkFailure kReasons[kLinkReasonCount] = {
    {R::kRefused, "refused", "connection refused", false},
    {R::kUnreachable, "unreachable", "host unreachable", false},
    {R::kConnectTimeout, "connect_timeout", "timed out connecting", false},
    {R::kTimeout, "timeout", "timed out", false},
    {R::kNoGreeting, "no_greeting", "no greeting", false},
    {R::kLoginRefused, "login_refused", "login refused", true},
    {R::kNameNotFound, "name_not_found", "name not found", false},
    {R::kAddressNotValid, "address_not_valid", "address not valid", false},
    {R::kPortOutOfRange, "port_out_of_range", "port out of range", false},
    {R::kDataConnectionNotMade, "data_connection_not_made", "data connection not made", false},
    {R::kReplyTooLong, "reply_too_long", "reply too long", false},
    {R::kRefusedByServer, "refused_by_server", "refused by the server", true},
    {R::kBrokenConversation, "broken_conversation", "the server broke the conversation", true},
    {R::kClosed, "closed", "connection closed by the modem", false},
    {R::kCancelled, "cancelled", "cancelled", false},
    {R::kNotAFrame, "not_a_frame", "not a frame", false},
    {R::kOther, "other", "failed", false},
};

// Runs at compile time. A missing row is caught as well as a misplaced one: the array's unfilled
// tail is zeroed, so its reason reads as kRefused, which matches index 0 alone.
constexpr bool InOrder() {
  for (int k = 0; k < kLinkReasonCount; ++k) {
    if (static_cast<int>(kReasons[k].reason) != k) return false;
  }
  return true;
}
static_assert(InOrder(), "each reason's row stands at its index");

}  // namespace

LinkReason ReasonOfLinkError(DWORD error, bool connecting) {
  using namespace plat;
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return R::kRefused;
    case ERROR_FTP_HOST_UNREACHABLE:
      return R::kUnreachable;
    case ERROR_INTERNET_TIMEOUT:
      // The layer has one timeout value for both phases, so only the caller's flag can tell them
      // apart.
      return connecting ? R::kConnectTimeout : R::kTimeout;
    case ERROR_FTP_NO_GREETING:
      return R::kNoGreeting;
    case ERROR_INTERNET_LOGIN_FAILURE:
      return R::kLoginRefused;
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return R::kNameNotFound;
    case ERROR_INTERNET_INVALID_URL:
      return R::kAddressNotValid;
    case ERROR_FTP_PORT_OUT_OF_RANGE:
      return R::kPortOutOfRange;
    case ERROR_FTP_NO_DATA_CONNECTION:
      return R::kDataConnectionNotMade;
    case ERROR_FTP_REPLY_TOO_LONG:
      return R::kReplyTooLong;
    case ERROR_INTERNET_EXTENDED_ERROR:
      return R::kRefusedByServer;
    case ERROR_FTP_DROPPED:
      return R::kBrokenConversation;
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return R::kClosed;
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return R::kCancelled;
    case ERROR_SUCCESS:
      return R::kNotAFrame;
    default:
      return R::kOther;
  }
}

const LinkFailure& DescribeLinkReason(LinkReason reason) {
  const int index = static_cast<int>(reason);
  // A value cast from outside the enumeration, such as -1 or kCount (17), gets the row of kOther
  // (16) instead of an index past the table.
  return kReasons[index >= 0 && index < kLinkReasonCount ? index : static_cast<int>(R::kOther)];
}

const LinkFailure& DescribeLinkFailure(DWORD error, bool connecting) {
  return DescribeLinkReason(ReasonOfLinkError(error, connecting));
}

// The text must end in a zero byte or be readable up to and including text[maxBytes], since the
// byte after the cut is looked at too.
std::string EscapeServerText(const char* text, std::size_t maxBytes) {
  std::string out;
  std::size_t k = 0;
  for (; k < maxBytes && text[k] != '\0'; ++k) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed and be taken for
    // control characters; this way UTF-8 passes through unchanged.
    const unsigned char c = static_cast<unsigned char>(text[k]);
    // Doubling the backslash keeps a literal \n in the server's text distinct from an escaped line
    // feed.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  // The limit counts input bytes, so the result can be longer: 160 escape bytes (0x1B) become 640
  // characters, plus the dots if more follows.
  if (text[k] != '\0') out += "...";
  return out;
}
