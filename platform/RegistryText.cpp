// Reading and rewriting the settings file's REGEDIT4 text, in one pass over it.
#include "platform/RegistryText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (Fold(a[k]) != Fold(b[k])) return false;
  }
  return true;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(Fold(c));
  return out;
}

// Reads a quoted text starting at s[pos] == '"'; advances pos past the closing quote.
bool ParseQuoted(std::string_view s, size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    const char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      if (pos >= s.size()) return false;
      out.push_back(s[pos++]);
    } else {
      out.push_back(c);
    }
  }
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsHexSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\\' || c == '\n' || c == '\r' || c == ',';
}

bool ParseHexBytes(std::string_view s, std::vector<BYTE>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && IsHexSeparator(s[pos])) ++pos;
    if (pos >= s.size()) break;
    if (pos + 1 >= s.size()) return false;
    const int hi = HexDigit(s[pos]);
    const int lo = HexDigit(s[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
    pos += 2;
  }
  return true;
}

// The data after "name=": "text", dword:0000abcd, hex:01,02 or hex(type):01,02.
bool ParseValueData(std::string_view s, std::string& scratch, RegistryValue& value) {
  if (!s.empty() && s[0] == '"') {
    size_t pos = 0;
    if (!ParseQuoted(s, pos, scratch) || s.find_first_not_of(" \t\r", pos) != std::string::npos)
      return false;
    value.type = REG_SZ;
    value.data.assign(scratch.begin(), scratch.end());
    value.data.push_back(0);
    return true;
  }
  if (s.starts_with("dword:")) {
    const std::string_view digits = s.substr(6);
    if (digits.size() != 8) return false;
    DWORD v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<DWORD>(d);
    }
    value.type = REG_DWORD;
    value.data.assign({static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                       static_cast<BYTE>(v >> 24)});
    return true;
  }
  if (s.starts_with("hex:")) {
    value.type = REG_BINARY;
    return ParseHexBytes(s.substr(4), value.data);
  }
  if (s.starts_with("hex(")) {
    const size_t close = s.find("):");
    if (close == std::string::npos) return false;
    const std::string digits(s.substr(4, close - 4));
    char* end = nullptr;
    const unsigned long type = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + digits.size()) return false;
    value.type = static_cast<DWORD>(type);
    return ParseHexBytes(s.substr(close + 2), value.data);
  }
  return false;
}

// One logical line of the text: a physical line, or a hex value line with the lines that
// continue it. Its content runs from begin to end; its line break (if any) follows. What the
// line is, is found out only as far as a pass asks (Section, Named, Parsed), so that a pass
// looking for one key or one value spends little on the other lines.
struct TextLine {
  size_t begin = 0;
  size_t end = 0;
  std::string_view eol;      // "\n", "\r\n", or empty for a last line without a break
  std::string_view content;  // without the blanks at its end
  std::string name;          // Named: the value's name
  std::string_view data;     // Named: the text after "name="
  RegistryValue value;       // Parsed: the value

  bool Blank() const { return begin == end; }

  // A line "[key]": the key's full name as written.
  bool Section(std::string_view& key) const {
    if (content.size() < 2 || content.front() != '[' || content.back() != ']') return false;
    key = content.substr(1, content.size() - 2);
    return true;
  }

  // A line "name"=... or @=... that is not a section.
  bool Named() {
    std::string_view key;
    if (Section(key)) return false;
    size_t at = 0;
    if (!content.empty() && content[0] == '@') {
      name.clear();
      at = 1;
    } else if (!ParseQuoted(content, at, name)) {
      return false;
    }
    if (at >= content.size() || content[at] != '=') return false;
    data = content.substr(at + 1);
    return true;
  }

  // After Named: a value line whose data parses. Only such lines are read or replaced.
  bool Parsed(std::string& scratch) { return ParseValueData(data, scratch, value); }
};

// Walks the text's logical lines in order, reusing one TextLine, so that a pass over the
// text costs time in proportion to its length and allocates only for the longest line.
class LineScanner {
 public:
  explicit LineScanner(std::string_view text) : text(text) {}

  bool Next(TextLine& line) {
    if (pos >= text.size()) return false;
    line.begin = pos;
    size_t brk = BreakAt(pos);
    if (EndsInBackslash(pos, brk) && StartsHexValue(pos, brk)) {
      while (brk < text.size() && EndsInBackslash(pos, brk) && ContinuesHex(brk + 1)) {
        pos = brk + 1;
        brk = BreakAt(pos);
      }
    }
    if (brk >= text.size()) {
      line.end = text.size();
      line.eol = {};
      pos = text.size();
    } else {
      const bool crlf = brk > pos && text[brk - 1] == '\r';
      line.end = crlf ? brk - 1 : brk;
      line.eol = text.substr(line.end, brk + 1 - line.end);
      pos = brk + 1;
    }
    std::string_view content = text.substr(line.begin, line.end - line.begin);
    while (!content.empty() &&
           (content.back() == '\r' || content.back() == ' ' || content.back() == '\t'))
      content.remove_suffix(1);
    line.content = content;
    return true;
  }

  // Room for a value's data while it is parsed.
  std::string scratch;

 private:
  size_t BreakAt(size_t from) const {
    const void* hit = std::memchr(text.data() + from, '\n', text.size() - from);
    return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text.data()) : text.size();
  }

  // A value line ("name" or @, then =hex) of the physical line from start to brk.
  bool StartsHexValue(size_t start, size_t brk) {
    const std::string_view s = text.substr(start, brk - start);
    size_t at = 0;
    if (!s.empty() && s[0] == '@') {
      at = 1;
    } else if (!ParseQuoted(s, at, quoted)) {
      return false;
    }
    return s.substr(at).starts_with("=hex");
  }

  bool EndsInBackslash(size_t start, size_t brk) const {
    size_t last = brk;
    while (last > start && text[last - 1] == '\r') --last;
    return last > start && text[last - 1] == '\\';
  }

  // A physical line of hex digits, commas and blanks (a backslash at its end at most): what
  // an export writes after a hex line it continues. A section or value line never is one,
  // so a truncated hex line at the end of a text cannot swallow a line written after it.
  bool ContinuesHex(size_t start) const {
    const size_t brk = BreakAt(start);
    bool digit = false;
    for (size_t k = start; k < brk; ++k) {
      const char c = text[k];
      if (HexDigit(c) >= 0) {
        digit = true;
      } else if (!IsHexSeparator(c)) {
        return false;
      }
    }
    return digit;
  }

  std::string_view text;
  size_t pos = 0;
  std::string quoted;
};

void AppendQuoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
}

std::string FormatValue(std::string_view name, DWORD type, const BYTE* data, DWORD size) {
  std::string out;
  AppendQuoted(out, name);
  out.push_back('=');
  char hex[16];
  if (type == REG_DWORD && size == 4) {
    const DWORD v = static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
                    (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
    std::snprintf(hex, sizeof hex, "dword:%08x", v);
    return out + hex;
  }
  // A text that ends in its zero and holds no control characters takes the quoted form.
  bool plain = type == REG_SZ && size > 0 && data[size - 1] == 0;
  for (DWORD k = 0; plain && k + 1 < size; ++k) {
    if (data[k] < 0x20 || data[k] == 0x7F) plain = false;
  }
  if (plain) {
    AppendQuoted(out, std::string_view(reinterpret_cast<const char*>(data), size - 1));
    return out;
  }
  if (type == REG_BINARY) {
    out += "hex:";
  } else {
    std::snprintf(hex, sizeof hex, "hex(%x):", type);
    out += hex;
  }
  out.reserve(out.size() + size * 3);
  for (DWORD k = 0; k < size; ++k) {
    std::snprintf(hex, sizeof hex, k ? ",%02x" : "%02x", data[k]);
    out += hex;
  }
  return out;
}

// A name that a line can hold: one with a line break in it would split the line it is
// written on.
bool Writable(std::string_view name) { return name.find_first_of("\r\n") == std::string::npos; }

// Where a line's content lies, and whether a line break follows it.
struct Span {
  size_t begin;
  size_t end;
  bool ended;
};

// What one pass finds of a key and one of its values, for the writer.
struct KeyPlaces {
  bool found = false;
  size_t insertAt = 0;               // after the last non-blank line of the key's last copy
  std::vector<Span> values;          // the value's lines under every copy of the key
  std::string_view firstEol = "\n";  // the line break that the text's first line ends with
  bool lastLineBlank = true;         // the text's last line is empty (or there is none)
  bool lastLineEnded = true;         // the text's last line has its line break
};

KeyPlaces Locate(std::string_view text, std::string_view key, std::string_view name,
                 bool wantValue) {
  KeyPlaces places;
  LineScanner scan(text);
  TextLine line;
  bool inKey = false;
  bool first = true;
  while (scan.Next(line)) {
    if (first && !line.eol.empty()) places.firstEol = line.eol;
    first = false;
    places.lastLineBlank = line.Blank();
    places.lastLineEnded = !line.eol.empty();
    std::string_view section;
    if (line.Section(section)) {
      inKey = EqualNoCase(section, key);
      if (inKey) {
        places.found = true;
        places.insertAt = line.end + line.eol.size();
      }
      continue;
    }
    if (!inKey || line.Blank()) continue;
    places.insertAt = line.end + line.eol.size();
    if (wantValue && line.Named() && EqualNoCase(line.name, name) && line.Parsed(scan.scratch))
      places.values.push_back({line.begin, line.end, !line.eol.empty()});
  }
  return places;
}

// The key's section after the whole text, set apart from it by an empty line.
void AppendSection(std::string& out, const KeyPlaces& places, std::string_view key) {
  const std::string_view eol = places.firstEol;
  if (out.empty()) {
    out += "REGEDIT4";
    out += eol;
    out += eol;
  } else {
    if (!places.lastLineEnded) out += eol;
    if (!places.lastLineBlank) out += eol;
  }
  out += '[';
  out += key;
  out += ']';
  out += eol;
}

}  // namespace

bool RegistryModel::HasKey(std::string_view key) const { return keys.count(Folded(key)) != 0; }

const RegistryValue* RegistryModel::Find(std::string_view key, std::string_view name) const {
  const auto k = keys.find(Folded(key));
  if (k == keys.end()) return nullptr;
  const auto v = k->second.find(Folded(name));
  return v == k->second.end() ? nullptr : &v->second;
}

RegistryModel ParseRegistryText(std::string_view text) {
  RegistryModel model;
  std::map<std::string, RegistryValue>* current = nullptr;
  LineScanner scan(text);
  TextLine line;
  while (scan.Next(line)) {
    std::string_view section;
    if (line.Section(section)) {
      current = &model.keys[Folded(section)];
    } else if (current && line.Named() && line.Parsed(scan.scratch)) {
      (*current)[Folded(line.name)] = line.value;
    }
  }
  return model;
}

bool RegistryTextHasKey(std::string_view text, std::string_view key) {
  LineScanner scan(text);
  TextLine line;
  while (scan.Next(line)) {
    std::string_view section;
    if (line.Section(section) && EqualNoCase(section, key)) return true;
  }
  return false;
}

bool FindRegistryValue(std::string_view text, std::string_view key, std::string_view name,
                       RegistryValue* value) {
  LineScanner scan(text);
  TextLine line;
  bool inKey = false;
  bool found = false;
  while (scan.Next(line)) {
    std::string_view section;
    if (line.Section(section)) {
      inKey = EqualNoCase(section, key);
    } else if (inKey && line.Named() && EqualNoCase(line.name, name) && line.Parsed(scan.scratch)) {
      *value = line.value;  // a later line of the same name wins, as on import
      found = true;
    }
  }
  return found;
}

std::optional<std::string> AddRegistryKey(std::string_view text, std::string_view key) {
  if (!Writable(key)) return std::nullopt;
  const KeyPlaces places = Locate(text, key, {}, false);
  std::string out(text);
  if (!places.found) AppendSection(out, places, key);
  return out;
}

std::optional<std::string> SetRegistryValue(std::string_view text, std::string_view key,
                                            std::string_view name, DWORD type, const BYTE* data,
                                            DWORD size) {
  if (!Writable(key) || !Writable(name)) return std::nullopt;
  const std::string written = FormatValue(name, type, data, size);
  const KeyPlaces places = Locate(text, key, name, true);
  std::string out;
  if (!places.found) {
    out.assign(text);
    AppendSection(out, places, key);
    out += written;
    out += places.firstEol;
    return out;
  }
  if (places.values.empty()) {
    out.reserve(text.size() + written.size() + 2 * places.firstEol.size());
    out.append(text.substr(0, places.insertAt));
    if (places.insertAt == text.size() && !places.lastLineEnded) out += places.firstEol;
    out += written;
    out += places.firstEol;
    out.append(text.substr(places.insertAt));
    return out;
  }
  // Every copy takes the new line, so that no copy contradicts it wherever it stands.
  out.reserve(text.size() + places.values.size() * written.size());
  size_t from = 0;
  for (const Span& line : places.values) {
    out.append(text.substr(from, line.begin - from));
    out += written;
    if (!line.ended) out += places.firstEol;
    from = line.end;
  }
  out.append(text.substr(from));
  return out;
}

}  // namespace plat
