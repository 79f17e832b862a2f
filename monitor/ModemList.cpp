#include "monitor/ModemList.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "monitor/Utf8Text.h"
#include "platform/ftp/FtpLogin.h"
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

bool IsUserWord(const std::string& word) { return word.rfind(kUserPrefix, 0) == 0; }

// The words of one modem's line: ADDRESS [NAME] [user=USER]. False with *error.
bool ParseLine(const std::vector<std::string>& words, ModemEntry* entry, std::string* error) {
  const std::size_t count = words.size();
  const bool lastIsUser = count >= 2 && IsUserWord(words[count - 1]);
  if (count > 3 || (count == 3 && !lastIsUser)) {
    *error = "expected ADDRESS [NAME] [user=USER], found " + std::to_string(count) + " words";
    return false;
  }
  if (count == 3 && IsUserWord(words[1])) {
    *error = "user= given twice (a name cannot begin with user=)";
    return false;
  }
  if (!IsAddress(words[0])) {
    *error = "not an address (host, host:port or [v6]:port): " + words[0];
    return false;
  }
  entry->address = words[0];
  entry->name = count == 3 || (count == 2 && !lastIsUser) ? words[1] : words[0];
  entry->user = lastIsUser ? words[count - 1].substr(sizeof kUserPrefix - 1) : "";
  if (lastIsUser && entry->user.empty()) {
    *error = "user= without a user";
    return false;
  }
  const bool control = std::any_of(entry->user.begin(), entry->user.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control || entry->user.size() >= plat::kMaxLoginBytes) {
    *error = control ? "a control character in user=" : "user= longer than the login takes";
    return false;
  }
  return true;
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
    ModemEntry entry;
    std::string problem;
    if (!ParseLine(words, &entry, &problem)) {
      *error = where + problem;
      return false;
    }
    if (!AddUnique(std::move(entry), &names, &entries, &problem)) {
      *error = where + problem;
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
