// The settings store: registry-shaped calls over one REGEDIT4 text file.
#include "platform/Registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/LastError.h"

namespace plat {

struct RegKeyObj {
  std::string root;  // "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER"
  std::string path;  // "SOFTWARE\Halvik\Savro"
  bool heap;         // made by an open or create call; the predefined roots are not
};

namespace {

RegKeyObj localMachine{"HKEY_LOCAL_MACHINE", "", false};
RegKeyObj currentUser{"HKEY_CURRENT_USER", "", false};

LONG Fail(DWORD code) {
  SetLastError(code);
  return static_cast<LONG>(code);
}

// One logical line of the file: its text as read (continuations joined with their
// backslash-newline kept, so it is written back exactly), and what the reader made of it.
struct Line {
  std::string raw;
  enum Kind { kOther, kSection, kValue } kind = kOther;
  std::string section;  // kSection: the key's full name
  std::string name;     // kValue
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
};

struct Document {
  std::vector<Line> lines;
};

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    const unsigned char x = static_cast<unsigned char>(a[k]);
    const unsigned char y = static_cast<unsigned char>(b[k]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

std::string FullKeyName(const RegKeyObj& key) {
  return key.path.empty() ? key.root : key.root + "\\" + key.path;
}

// Reads a quoted text starting at s[pos] == '"'; advances pos past the closing quote.
bool ParseQuoted(const std::string& s, size_t& pos, std::string& out) {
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

bool ParseHexBytes(const std::string& s, std::vector<BYTE>& out) {
  out.clear();
  size_t pos = 0;
  while (pos < s.size()) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\\' || s[pos] == '\n' ||
                              s[pos] == '\r' || s[pos] == ','))
      ++pos;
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

bool ParseValueData(const std::string& s, Line& line) {
  if (!s.empty() && s[0] == '"') {
    size_t pos = 0;
    std::string text;
    if (!ParseQuoted(s, pos, text) || s.find_first_not_of(" \t\r", pos) != std::string::npos)
      return false;
    line.type = REG_SZ;
    line.data.assign(text.begin(), text.end());
    line.data.push_back(0);
    return true;
  }
  if (s.rfind("dword:", 0) == 0) {
    const std::string digits = s.substr(6);
    if (digits.size() != 8) return false;
    DWORD v = 0;
    for (char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + static_cast<DWORD>(d);
    }
    line.type = REG_DWORD;
    line.data = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                 static_cast<BYTE>(v >> 24)};
    return true;
  }
  if (s.rfind("hex:", 0) == 0) {
    line.type = REG_BINARY;
    return ParseHexBytes(s.substr(4), line.data);
  }
  if (s.rfind("hex(", 0) == 0) {
    const size_t close = s.find("):");
    if (close == std::string::npos) return false;
    char* end = nullptr;
    const unsigned long type = std::strtoul(s.c_str() + 4, &end, 16);
    if (end != s.c_str() + close) return false;
    line.type = static_cast<DWORD>(type);
    return ParseHexBytes(s.substr(close + 2), line.data);
  }
  return false;
}

void ParseLine(Line& line) {
  std::string s = line.raw;
  while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  if (s.size() >= 2 && s.front() == '[' && s.back() == ']') {
    line.kind = Line::kSection;
    line.section = s.substr(1, s.size() - 2);
    return;
  }
  std::string name;
  size_t pos = 0;
  if (!s.empty() && s[0] == '@') {
    pos = 1;
  } else if (!ParseQuoted(s, pos, name)) {
    return;
  }
  if (pos >= s.size() || s[pos] != '=') return;
  if (ParseValueData(s.substr(pos + 1), line)) {
    line.kind = Line::kValue;
    line.name = name;
  }
}

// Whether the physical line of content from start to end is a value line of hex data, the
// only kind that the export form continues over several lines.
bool IsHexValueLine(const std::string& content, size_t start, size_t end) {
  if (content[start] != '"' && content[start] != '@') return false;
  const size_t hex = content.find("=hex", start);
  return hex != std::string::npos && hex < end;
}

// Whether a logical line is a hex value line that still continues: its text ends in a
// backslash, which only the end of the file can leave so.
bool ContinuesOpen(const std::string& raw) {
  size_t last = raw.size();
  while (last > 0 && raw[last - 1] == '\r') --last;
  return last > 0 && raw[last - 1] == '\\' && IsHexValueLine(raw, 0, raw.size());
}

// Missing file: an empty document and true with `exists` false. Unreadable: false.
bool Load(Document& doc, bool& exists) {
  doc.lines.clear();
  exists = false;
  const std::string path = RegistryFilePath();
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (errno == ENOENT) return true;
    SetLastError(static_cast<DWORD>(errno));
    return false;
  }
  exists = true;
  std::string content;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, n);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    // A hex value line ending in a backslash continues on the next line; any other line
    // ends at its line break, so that a comment ending in a backslash (a Windows folder)
    // does not swallow the section or value after it.
    while (end != std::string::npos && end > start && IsHexValueLine(content, start, end)) {
      size_t last = end;
      while (last > start && content[last - 1] == '\r') --last;
      if (last > start && content[last - 1] == '\\') {
        end = content.find('\n', end + 1);
      } else {
        break;
      }
    }
    Line line;
    line.raw = content.substr(start, end == std::string::npos ? std::string::npos : end - start);
    ParseLine(line);
    doc.lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

std::string FormatValue(const std::string& name, DWORD type, const BYTE* data, DWORD size) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out += "\"=";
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
    out.push_back('"');
    for (DWORD k = 0; k + 1 < size; ++k) {
      const char c = static_cast<char>(data[k]);
      if (c == '"' || c == '\\') out.push_back('\\');
      out.push_back(c);
    }
    out.push_back('"');
    return out;
  }
  if (type == REG_BINARY) {
    out += "hex:";
  } else {
    std::snprintf(hex, sizeof hex, "hex(%x):", type);
    out += hex;
  }
  for (DWORD k = 0; k < size; ++k) {
    std::snprintf(hex, sizeof hex, k ? ",%02x" : "%02x", data[k]);
    out += hex;
  }
  return out;
}

bool MakeParentDirectories(const std::string& path) {
  for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1)) {
    const std::string dir = path.substr(0, pos);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
      SetLastError(static_cast<DWORD>(errno));
      return false;
    }
  }
  return true;
}

// Writes the whole document to a temporary neighbour and renames it over the file.
bool Save(const Document& doc) {
  const std::string path = RegistryFilePath();
  if (!MakeParentDirectories(path)) return false;
  std::string content;
  for (size_t k = 0; k < doc.lines.size(); ++k) {
    content += doc.lines[k].raw;
    content += '\n';
    // A hex value line left open by a backslash at the very end of the file read would take
    // in the line written after it; an empty line closes it where it ended.
    if (k + 1 < doc.lines.size() && ContinuesOpen(doc.lines[k].raw)) content += '\n';
  }
  const std::string temp = path + ".tmp";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(static_cast<DWORD>(errno));
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(static_cast<DWORD>(errno));
      ::close(fd);
      ::unlink(temp.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The descriptor is closed whether or not the data reached the disk.
  int error = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) {
    SetLastError(static_cast<DWORD>(error));
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

// Index of the section line of the key, or -1.
long FindSection(const Document& doc, const std::string& fullName) {
  for (size_t k = 0; k < doc.lines.size(); ++k) {
    if (doc.lines[k].kind == Line::kSection && EqualNoCase(doc.lines[k].section, fullName))
      return static_cast<long>(k);
  }
  return -1;
}

// The lines of the section run from after its header to the next header.
size_t SectionEnd(const Document& doc, size_t header) {
  size_t k = header + 1;
  while (k < doc.lines.size() && doc.lines[k].kind != Line::kSection) ++k;
  return k;
}

void AppendSection(Document& doc, const std::string& fullName) {
  if (doc.lines.empty()) {
    Line head;
    head.raw = "REGEDIT4";
    doc.lines.push_back(head);
  }
  if (!doc.lines.back().raw.empty()) doc.lines.push_back(Line{});
  Line section;
  section.raw = "[" + fullName + "]";
  section.kind = Line::kSection;
  section.section = fullName;
  doc.lines.push_back(section);
}

bool ValidKey(HKEY key) { return key != nullptr; }

HKEY OpenOn(HKEY root, const char* subKey) {
  auto* key = new RegKeyObj{root->root, root->path, true};
  if (subKey && *subKey) key->path = key->path.empty() ? subKey : key->path + "\\" + subKey;
  return key;
}

}  // namespace

HKEY const HKEY_CURRENT_USER = &currentUser;
HKEY const HKEY_LOCAL_MACHINE = &localMachine;

std::string RegistryFilePath() {
  if (const char* named = std::getenv("SAVRO_REGISTRY"); named && *named) return named;
  std::string base;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    base = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = std::string(home) + "/.config";
  } else {
    base = ".config";
  }
  return base + "/Halvik/Savro.reg";
}

LONG RegOpenKeyExA(HKEY root, const char* subKey, DWORD, DWORD, HKEY* result) {
  *result = nullptr;
  if (!ValidKey(root)) return Fail(ERROR_INVALID_HANDLE);
  Document doc;
  bool exists = false;
  if (!Load(doc, exists)) return static_cast<LONG>(GetLastError());
  std::unique_ptr<RegKeyObj> key(OpenOn(root, subKey));
  if (!key->path.empty() && FindSection(doc, FullKeyName(*key)) < 0) {
    return Fail(ERROR_FILE_NOT_FOUND);
  }
  *result = key.release();
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY root, const char* subKey, DWORD, const char*, DWORD, DWORD, void*,
                     HKEY* result, DWORD* disposition) {
  *result = nullptr;
  if (!ValidKey(root)) return Fail(ERROR_INVALID_HANDLE);
  Document doc;
  bool exists = false;
  if (!Load(doc, exists)) return static_cast<LONG>(GetLastError());
  std::unique_ptr<RegKeyObj> key(OpenOn(root, subKey));
  const std::string fullName = FullKeyName(*key);
  const bool created = !key->path.empty() && FindSection(doc, fullName) < 0;
  if (created) {
    AppendSection(doc, fullName);
    if (!Save(doc)) return static_cast<LONG>(GetLastError());
  }
  if (disposition) *disposition = created ? 1 : 2;
  *result = key.release();
  return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  if (!ValidKey(key) || key->path.empty()) return Fail(ERROR_INVALID_HANDLE);
  Document doc;
  bool exists = false;
  if (!Load(doc, exists)) return static_cast<LONG>(GetLastError());
  const long header = FindSection(doc, FullKeyName(*key));
  if (header < 0) return Fail(ERROR_FILE_NOT_FOUND);
  const std::string wanted = name ? name : "";
  const Line* found = nullptr;
  for (size_t k = header + 1; k < SectionEnd(doc, header); ++k) {
    if (doc.lines[k].kind == Line::kValue && EqualNoCase(doc.lines[k].name, wanted))
      found = &doc.lines[k];  // a later line of the same name wins, as on import
  }
  if (!found) return Fail(ERROR_FILE_NOT_FOUND);
  if (type) *type = found->type;
  const auto needed = static_cast<DWORD>(found->data.size());
  if (data) {
    if (!size || *size < needed) {
      if (size) *size = needed;
      return Fail(ERROR_MORE_DATA);
    }
    // A value of no bytes has no data to copy from (memcpy may not be given a null source).
    if (needed > 0) std::memcpy(data, found->data.data(), needed);
  }
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if (!ValidKey(key) || key->path.empty()) return Fail(ERROR_INVALID_HANDLE);
  Document doc;
  bool exists = false;
  if (!Load(doc, exists)) return static_cast<LONG>(GetLastError());
  const std::string fullName = FullKeyName(*key);
  if (FindSection(doc, fullName) < 0) AppendSection(doc, fullName);
  const auto header = static_cast<size_t>(FindSection(doc, fullName));
  Line line;
  line.kind = Line::kValue;
  line.name = name ? name : "";
  line.type = type;
  line.data.assign(data, data + size);
  line.raw = FormatValue(line.name, type, data, size);
  size_t end = SectionEnd(doc, header);
  bool replaced = false;
  for (size_t k = header + 1; k < end; ++k) {
    if (doc.lines[k].kind == Line::kValue && EqualNoCase(doc.lines[k].name, line.name)) {
      doc.lines[k] = line;
      replaced = true;
    }
  }
  if (!replaced) {
    // After the section's last non-blank line.
    size_t at = end;
    while (at > header + 1 && doc.lines[at - 1].raw.empty()) --at;
    doc.lines.insert(doc.lines.begin() + static_cast<long>(at), line);
  }
  if (!Save(doc)) return static_cast<LONG>(GetLastError());
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (!key) return Fail(ERROR_INVALID_HANDLE);
  if (key->heap) delete key;
  return ERROR_SUCCESS;
}

}  // namespace plat
