#include "monitor/ModemList.h"

#include <cstdio>
#include <set>
#include <sstream>

#include "monitor/Utf8Text.h"
#include "platform/ftp/HostPort.h"

namespace monitor {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The white-space separated words of a line before its comment.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == '#') break;
    if (IsBlank(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Host, host:port or [v6]:port with a port from 1 to 65535, as the client reads an address.
bool IsAddress(const std::string& text) {
  char host[256];
  int port = 0;
  return plat::SplitHostPort(text.c_str(), 21, host, sizeof host, &port);
}

// Adds an entry unless its name is not printable UTF-8 or is taken; *error says which.
bool AddUnique(ModemEntry entry, std::set<std::string>* names, std::vector<ModemEntry>* out,
               std::string* error) {
  std::string why;
  if (!IsPrintableUtf8(entry.name, &why)) {
    *error = "modem name " + ShowBytes(entry.name) + ": " + why;
    return false;
  }
  if (!names->insert(entry.name).second) {
    *error = "modem name used twice: " + entry.name;
    return false;
  }
  out->push_back(std::move(entry));
  return true;
}

}  // namespace

bool ParseModemList(const std::string& text, std::vector<ModemEntry>* out, std::string* error) {
  std::vector<ModemEntry> entries;
  std::set<std::string> names;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    if (words.size() > 2) {
      *error = where + "expected ADDRESS [NAME], found " + std::to_string(words.size()) + " words";
      return false;
    }
    if (!IsAddress(words[0])) {
      *error = where + "not an address (host, host:port or [v6]:port): " + words[0];
      return false;
    }
    ModemEntry entry{words[0], words.size() == 2 ? words[1] : words[0]};
    std::string clash;
    if (!AddUnique(std::move(entry), &names, &entries, &clash)) {
      *error = where + clash;
      return false;
    }
  }
  *out = std::move(entries);
  return true;
}

bool ReadModemList(const std::string& path, std::vector<ModemEntry>* out, std::string* error) {
  // Read as bytes, with the failure of any read judged by ferror: a folder opens as a file
  // does and fails at its first read.
  std::string text;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  bool readable = file != nullptr;
  if (file != nullptr) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
      text.append(buffer, n);
    readable = std::ferror(file) == 0;
    (void)std::fclose(file);  // read only: what was read is judged by ferror
  }
  if (!readable) {
    *error = path + ": cannot read";
    return false;
  }
  if (!ParseModemList(text, out, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

bool ModemsFromAddresses(const std::vector<std::string>& addresses, std::vector<ModemEntry>* out,
                         std::string* error) {
  std::vector<ModemEntry> entries;
  std::set<std::string> names;
  for (const std::string& address : addresses) {
    if (!AddUnique({address, address}, &names, &entries, error)) return false;
  }
  *out = std::move(entries);
  return true;
}

}
