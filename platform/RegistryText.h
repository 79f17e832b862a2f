#pragma once
// The settings file's text apart from any file: a reader that turns a REGEDIT4 text into
// what it says, and a writer that applies one change to a text and returns the new text.
// Both are pure, so that a whole read, rewrite and read again can run without files.
//
// The text is read as an import reads it: a section "[key]" opens a key, each value line
// under it sets one value, and a later line wins over an earlier one of the same value, also
// when the key's section stands in the text more than once. Key and value names are compared
// without regard to case. A hex value line ending in a backslash continues on the following
// lines of hex digits and commas; any other line ends at its line break. A line the reader
// cannot parse counts for nothing and is kept as it was by the writer.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Registry.h"

namespace plat {

// One value as stored: its registry type and its bytes.
struct RegistryValue {
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  bool operator==(const RegistryValue&) const = default;
};

// Everything a text says: its keys, each with the values that win, under names folded to
// lower case.
struct RegistryModel {
  std::map<std::string, std::map<std::string, RegistryValue>> keys;
  bool operator==(const RegistryModel&) const = default;

  bool HasKey(std::string_view key) const;
  // The value that wins, or null.
  const RegistryValue* Find(std::string_view key, std::string_view name) const;
};

RegistryModel ParseRegistryText(std::string_view text);

// The same answers as the model's, from one pass over the text and without keeping it all.
bool RegistryTextHasKey(std::string_view text, std::string_view key);
bool FindRegistryValue(std::string_view text, std::string_view key, std::string_view name,
                       RegistryValue* value);

// The text with the key's section added at its end when the key has none ("REGEDIT4" heads
// an empty text). Empty when the key's name cannot be written (a line break in it).
std::optional<std::string> AddRegistryKey(std::string_view text, std::string_view key);

// The text with one value set under the key: every line of the value under every copy of the
// key is replaced; a value not there yet gets a line after the last line of the key's last
// copy (the key is added first when missing). Every other byte of the text is kept; the lines
// written end as the text's first line does (CRLF or LF). Empty when the key's or the value's
// name cannot be written.
std::optional<std::string> SetRegistryValue(std::string_view text, std::string_view key,
                                            std::string_view name, DWORD type, const BYTE* data,
                                            DWORD size);

}  // namespace plat
