#include "link/LinkFailure.h"

#include <cstdio>

#include "platform/LastError.h"

LinkFailure DescribeLinkFailure(DWORD error, bool connecting) {
  using namespace plat;
  switch (error) {
    case ERROR_INTERNET_CANNOT_CONNECT:
      return {"refused", "connection refused", false};
    case ERROR_FTP_HOST_UNREACHABLE:
      return {"unreachable", "host unreachable", false};
    case ERROR_INTERNET_TIMEOUT:
      return connecting ? LinkFailure{"connect_timeout", "timed out connecting", false}
                        : LinkFailure{"timeout", "timed out", false};
    case ERROR_FTP_NO_GREETING:
      return {"no_greeting", "no greeting", false};
    case ERROR_INTERNET_LOGIN_FAILURE:
      return {"login_refused", "login refused", true};
    case ERROR_INTERNET_NAME_NOT_RESOLVED:
      return {"name_not_found", "name not found", false};
    case ERROR_INTERNET_INVALID_URL:
      return {"address_invalid", "address not valid", false};
    case ERROR_FTP_PORT_OUT_OF_RANGE:
      return {"port_out_of_range", "port out of range", false};
    case ERROR_FTP_NO_DATA_CONNECTION:
      return {"no_data_connection", "data connection not made", false};
    case ERROR_FTP_REPLY_TOO_LONG:
      return {"reply_too_long", "reply too long", false};
    case ERROR_INTERNET_CONNECTION_ABORTED:
      return {"closed", "connection closed by the modem", false};
    case ERROR_INTERNET_EXTENDED_ERROR:
      return {"error_reply", "refused by the server", true};
    case ERROR_FTP_DROPPED:
      return {"protocol", "the server broke the conversation", true};
    case ERROR_INTERNET_OPERATION_CANCELLED:
      return {"cancelled", "cancelled", false};
    case ERROR_SUCCESS:
      // Every call went through, so what came was not a frame.
      return {"short_frame", "the frame was too short", false};
    default:
      return {"other", "failed", false};
  }
}

std::string EscapeServerText(const char* text, std::size_t maxBytes) {
  std::string out;
  std::size_t k = 0;
  for (; k < maxBytes && text[k] != '\0'; ++k) {
    const unsigned char c = static_cast<unsigned char>(text[k]);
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
  if (text[k] != '\0') out += "...";
  return out;
}
