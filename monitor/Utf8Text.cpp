/*
 * Checks, builds and shows UTF-8 text one character at a time. Utf8Length decides whether a
 * sequence is valid, and PrintableLength adds the test for control characters; IsPrintableUtf8
 * stops at the first character that fails, while ShowBytes escapes it and goes on. Offsets passed
 * in must lie inside the text.
 */
#include "monitor/Utf8Text.h"

#include <cstdio>

namespace monitor {

namespace {

// The character of the valid sequence of `length` bytes at text[at].
std::uint32_t CodeAt(const std::string& text, std::size_t at, std::size_t length) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // The lead byte keeps 5, 4 or 3 bits and each later byte adds 6: E2 82 AC gives 0x2, 0x82, then
  // 0x20AC.
  std::uint32_t code = byte(at) & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) code = (code << 6) | (byte(at + k) & 0x3F);
  return code;
}

bool IsControl(std::uint32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// The length of the printable character at text[at], 0 when it is none (not UTF-8, or a
// control character); *code gets the character when it is UTF-8.
std::size_t PrintableLength(const std::string& text, std::size_t at, std::uint32_t* code) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  std::size_t length = 1;
  *code = c;
  // Utf8Length answers 0 for ASCII, so a byte below 0x80 is taken here as its own character.
  if (c >= 0x80) {
    length = Utf8Length(text, at);
    if (length == 0) return 0;
    *code = CodeAt(text, at, length);
  }
  return IsControl(*code) ? 0 : length;
}

}  // namespace

std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const unsigned char lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  std::uint32_t min = 0;
  // 0x80 to 0xBF only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
  }
  const std::uint32_t code = CodeAt(text, at, length);
  // The lead byte alone does not rule these out: E0 80 AF decodes to 0x2F, below the 0x800 a
  // three-byte form needs, and F4 90 80 80 to 0x110000.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// On false nothing has been appended.
bool AppendUtf8(std::uint32_t code, std::string* out) {
  if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (code < 0x80) {
    *out += static_cast<char>(code);
  } else if (code < 0x800) {
    *out += static_cast<char>(0xC0 | (code >> 6));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out += static_cast<char>(0xE0 | (code >> 12));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (code >> 18));
    *out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return true;
}

bool IsPrintableUtf8(const std::string& text, std::string* why) {
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = PrintableLength(text, at, &code);
    if (length > 0) {
      at += length;
      continue;
    }
    // A length of 0 has two causes; a valid character that got here must be a control character,
    // and then code holds it for the message.
    const bool utf8 = static_cast<unsigned char>(text[at]) < 0x80 || Utf8Length(text, at) > 0;
    char where[64];
    if (utf8) {
      std::snprintf(where, sizeof where, "a control character (U+%04X) at byte %zu",
                    static_cast<unsigned>(code), at + 1);
    } else {
      std::snprintf(where, sizeof where, "not valid UTF-8 at byte %zu", at + 1);
    }
    *why = where;
    return false;
  }
  return true;
}

std::string ShowBytes(const std::string& text) {
  std::string shown;
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = PrintableLength(text, at, &code);
    // A backslash is printable but is doubled, so that a \xNN in the result can only be an escaped
    // byte.
    if (length > 0 && text[at] != '\\') {
      shown.append(text, at, length);
      at += length;
      continue;
    }
    char escaped[8];
    if (text[at] == '\\') {
      shown += "\\\\";
    } else {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(text[at]));
      shown += escaped;
    }
    // One byte at a time: C2 9B, a valid control character, comes out as \xC2\x9B, the 9B being
    // refused on its own in the next round.
    ++at;
  }
  return shown;
}

}
