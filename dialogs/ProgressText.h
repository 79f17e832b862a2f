#pragma once
// The modem's progress file "status:" holds "<done> of <total>", parsed as the format
// "%d of %d" reads it: optional white space, an optionally signed decimal number, optional
// white space, the letters "of", optional white space, a second such number. Parsing stops at
// the first character that does not fit, and a number not parsed keeps its previous value.
// Numbers beyond the 32-bit range saturate.
#include <cstdint>

void ParseProgress(const char* text, std::int32_t* done, std::int32_t* total);
