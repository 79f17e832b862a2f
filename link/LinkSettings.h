#pragma once
// The link's settings: "ConnectTimeoutMs", the deadline of connecting with the login (10 s
// when unset), and "FetchTimeoutMs", that of each read of a modem file, "savro:" or
// "status:" (5 s when unset); REG_DWORD values in milliseconds. A modem behind a slow link
// may need more; a value that is absent, of another type or 0 keeps the default.
#include "platform/Internet.h"

// Sets the deadlines of the settings on a session, for the connections made on it.
void ApplyLinkSettings(plat::HINTERNET session);
// The same deadlines into the timeouts of connections made without a session (the fleet's).
void ReadLinkDeadlines(plat::FtpTimeouts* timeouts);
