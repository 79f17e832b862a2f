#pragma once
// UTF-8 as the monitor's outputs need it: names and texts go into JSON lines and into the
// Prometheus exposition, which take valid UTF-8 only.
#include <cstddef>
#include <cstdint>
#include <string>

namespace monitor {

// The length of the valid UTF-8 sequence of a character above U+007F at text[at] (no overlong
// form, no surrogate, nothing above U+10FFFF), or 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at);

// Appends the UTF-8 form of a character (at most U+10FFFF, no surrogate); false for none.
bool AppendUtf8(std::uint32_t code, std::string* out);

// Whether `text` is valid UTF-8 without control characters (U+0000 to U+001F, U+007F and
// U+0080 to U+009F). False with *why: "not valid UTF-8 at byte N" or "a control character
// (U+001B) at byte N", counting bytes from 1.
bool IsPrintableUtf8(const std::string& text, std::string* why);

// The text with every byte that is not printable ASCII and not part of a printable UTF-8
// character written \xNN (a backslash as \\), so that a message shows what a name holds.
std::string ShowBytes(const std::string& text);

}
