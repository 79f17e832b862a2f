// The settings file's reader and writer. The input is the file. Every value it could name (the
// quoted names of its lines and the system's own, under every key its section lines name) is
// read; then a new value is written under one key and an existing one rewritten; then all are
// read again. Nothing that could be read before may be lost or changed, but the value
// rewritten, which must read as written; and the old file's lines must all still be there, in
// their order.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/CRegistry.h"
#include "fuzz/FuzzSupport.h"
#include "platform/LastError.h"

using namespace plat;

namespace {

struct KeyName {
  HKEY root;
  std::string subKey;
};

struct Reading {
  LONG status = 0;
  DWORD type = 0;
  std::vector<BYTE> data;
  bool operator==(const Reading& other) const {
    return status == other.status && type == other.type && data == other.data;
  }
};

constexpr std::size_t kMaxInput = 16 * 1024;

std::string FilePath() { return fuzz::ScratchDir() + "/Savro.reg"; }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t lf = text.find('\n', start);
    lines.push_back(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

bool StartsNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t k = 0; k < prefix.size(); ++k) {
    if (std::tolower(static_cast<unsigned char>(text[k])) !=
        std::tolower(static_cast<unsigned char>(prefix[k]))) {
      return false;
    }
  }
  return true;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && StartsNoCase(a, b);
}

// The keys and value names the file's lines suggest, found loosely: a name that is not
// really there reads as missing before and after alike. Each is cut at a zero byte, as the
// calls that take it see it.
void Candidates(const std::vector<std::string>& lines, std::vector<KeyName>* keys,
                std::vector<std::string>* names) {
  keys->push_back({HKEY_LOCAL_MACHINE, kSettingsKey});
  for (const char* name : {kWindowWidthValue, kWindowHeightValue, kDataFileValue, kImageTypeValue,
                           kFtpUserValue, kFtpPasswordValue, ""}) {
    names->push_back(name);
  }
  for (std::string line : lines) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
      line.pop_back();
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']' && keys->size() < 4) {
      const std::string full = line.substr(1, line.size() - 2).c_str();
      for (const auto& [prefix, root] :
           {std::pair{std::string("HKEY_LOCAL_MACHINE\\"), HKEY_LOCAL_MACHINE},
            std::pair{std::string("HKEY_CURRENT_USER\\"), HKEY_CURRENT_USER}}) {
        if (StartsNoCase(full, prefix)) keys->push_back({root, full.substr(prefix.size())});
      }
    }
    if (!line.empty() && line[0] == '"' && names->size() < 16) {
      std::string name;
      for (std::size_t k = 1; k < line.size() && line[k] != '"'; ++k) {
        if (line[k] == '\\' && k + 1 < line.size()) ++k;
        name.push_back(line[k]);
      }
      names->push_back(name.c_str());
    }
  }
}

Reading Read(const KeyName& key, const std::string& name) {
  Reading r;
  HKEY opened = nullptr;
  r.status = RegOpenKeyExA(key.root, key.subKey.c_str(), 0, KEY_READ, &opened);
  if (r.status != ERROR_SUCCESS) return r;
  // Room for any value of a file as long as an input may be.
  r.data.resize(kMaxInput);
  DWORD size = static_cast<DWORD>(r.data.size());
  r.status = RegQueryValueExA(opened, name.c_str(), nullptr, &r.type, r.data.data(), &size);
  r.data.resize(r.status == ERROR_SUCCESS ? size : 0);
  RegCloseKey(opened);
  return r;
}

LONG Write(const KeyName& key, const std::string& name, DWORD type, const std::vector<BYTE>& data) {
  HKEY opened = nullptr;
  LONG status = RegCreateKeyExA(key.root, key.subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_ALL_ACCESS, nullptr, &opened, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status =
      RegSetValueExA(opened, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
  RegCloseKey(opened);
  return status;
}

std::string ReadFile() {
  std::ifstream in(FilePath(), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether `old` is a subsequence of `now`.
bool KeptInOrder(const std::vector<std::string>& old, const std::vector<std::string>& now) {
  std::size_t k = 0;
  for (const std::string& line : now) {
    if (k < old.size() && line == old[k]) ++k;
  }
  return k == old.size();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ::setenv("SAVRO_REGISTRY", FilePath().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxInput) return 0;
  const std::string content(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out << content;
  }
  const std::vector<std::string> oldLines = SplitLines(content);
  std::vector<KeyName> keys;
  std::vector<std::string> names;
  Candidates(oldLines, &keys, &names);
  const std::string fresh = "FuzzProbeValue";
  names.push_back(fresh);

  std::vector<Reading> before;
  for (const KeyName& key : keys) {
    for (const std::string& name : names) before.push_back(Read(key, name));
  }

  // A value named nowhere in the file, under a key the input chooses: only an addition.
  const std::size_t pick = size > 0 ? data[0] % keys.size() : 0;
  bool freshNamed = false;  // names are matched without regard to case
  for (std::size_t k = 0; k + fresh.size() <= content.size() && !freshNamed; ++k) {
    freshNamed = StartsNoCase(content.substr(k, fresh.size()), fresh);
  }
  const std::vector<BYTE> dword = {1, 2, 3, 4};
  LONG wrote = ERROR_FILE_NOT_FOUND;
  if (!freshNamed) {
    wrote = Write(keys[pick], fresh, REG_DWORD, dword);
    if (wrote == ERROR_SUCCESS) {
      const std::vector<std::string> now = SplitLines(ReadFile());
      FUZZ_CHECK(KeptInOrder(oldLines, now));
    }
  }

  // An existing value rewritten with a text from the input.
  std::size_t rewritten = before.size();
  for (std::size_t k = 0; k < before.size(); ++k) {
    if (before[k].status == ERROR_SUCCESS && names[k % names.size()] != fresh) {
      rewritten = k;
      break;
    }
  }
  std::vector<BYTE> text(content.begin(),
                         content.begin() + static_cast<long>(size < 40 ? size : 40));
  text.push_back(0);
  LONG rewrote = ERROR_FILE_NOT_FOUND;
  if (rewritten < before.size()) {
    rewrote = Write(keys[rewritten / names.size()], names[rewritten % names.size()], REG_SZ, text);
  }

  for (std::size_t k = 0; k < before.size(); ++k) {
    const KeyName& key = keys[k / names.size()];
    const std::string& name = names[k % names.size()];
    const Reading after = Read(key, name);
    const KeyName* target = rewritten < before.size() ? &keys[rewritten / names.size()] : nullptr;
    const bool sameKey = [&](const KeyName* t) {
      return t != nullptr && t->root == key.root && EqualNoCase(t->subKey, key.subKey);
    }(target);
    if (rewrote == ERROR_SUCCESS && sameKey && EqualNoCase(name, names[rewritten % names.size()])) {
      FUZZ_CHECK(after.status == ERROR_SUCCESS && after.type == REG_SZ && after.data == text);
      continue;
    }
    const bool freshKey = keys[pick].root == key.root && EqualNoCase(keys[pick].subKey, key.subKey);
    if (wrote == ERROR_SUCCESS && freshKey && name == fresh) {
      FUZZ_CHECK(after.status == ERROR_SUCCESS && after.type == REG_DWORD && after.data == dword);
      continue;
    }
    if (wrote == ERROR_SUCCESS && freshKey && before[k].status == ERROR_FILE_NOT_FOUND) {
      // The key may have been made by the write; its values were missing all the same.
      FUZZ_CHECK(after.status == ERROR_FILE_NOT_FOUND);
      continue;
    }
    FUZZ_CHECK(after == before[k]);
  }
  return 0;
}
