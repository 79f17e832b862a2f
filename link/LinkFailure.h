#pragma once
// Why a call of the modem link failed, from the layer's last-error value: a short key for
// counting (refused, timeout, no_greeting, ...) and the words a person reads ("connection
// refused"). Where the server's own reply is the reason (a refused login, an error reply, a
// broken conversation), it is worth showing with them (ShowsServerReply).
#include <string>

#include "platform/WinTypes.h"

struct LinkFailure {
  const char* key;
  const char* text;
  bool showsServerReply;
};

// `connecting`: the failure ended a connect with its login, not a fetch.
LinkFailure DescribeLinkFailure(DWORD error, bool connecting);

// A server's text made safe to print on one line: control characters and backslashes
// escaped (\r, \n, \t, \\, \xNN), and cut to maxBytes of the original with "..." after.
std::string EscapeServerText(const char* text, std::size_t maxBytes = 160);
