/*
 * Reads and writes single typed values under one key of a per-user or machine-wide root. The
 * getters go through Read and the setters through Write, and no key handle is kept between calls.
 * Read hands back the stored type, which the getters compare with the one they expect before using
 * the bytes.
 */
#include "foundation/CRegistry.h"

#include <cstring>

#include "foundation/WinException.h"

namespace {

// Read gives this size to the query as the room available, so a buffer passed to it must hold at
// least this many bytes.
constexpr std::uint32_t kReadBufferBytes = 1024;

char* CopyText(const char* text, size_t length) {
  char* copy = new char[length + 1];
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

}  // namespace

// A null key is accepted here and leaves subKey null; Read and Write then throw before they open
// anything.
CRegistry::CRegistry(int currentUser, const char* key)
    : rootKey(currentUser ? plat::HKEY_CURRENT_USER : plat::HKEY_LOCAL_MACHINE),
      subKey(key ? CopyText(key, std::strlen(key)) : nullptr),
      lastString(nullptr) {}

CRegistry::~CRegistry() {
  delete[] subKey;
  delete[] lastString;
}

void CRegistry::Read(const char* name, std::uint32_t* type, unsigned char* data,
                     std::uint32_t* size) {
  if (!subKey) throw WinException::Formatted("%s", "Invalid Registry Key.");
  plat::HKEY key = nullptr;
  if (plat::RegOpenKeyExA(rootKey, subKey, 0, plat::KEY_READ, &key) != 0) {
    throw WinException::Formatted("Registry key %s was not found.", subKey);
  }
  *size = kReadBufferBytes;
  const LONG status = plat::RegQueryValueExA(key, name, nullptr, type, data, size);
  // Closed before the status is tested, so the throw below leaves no open handle.
  plat::RegCloseKey(key);
  if (status != 0) throw WinException::Formatted("Registry value %s was not found.", name);
}

const char* CRegistry::GetString(const char* name) {
  unsigned char data[kReadBufferBytes];
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  Read(name, &type, data, &size);
  if (type != plat::REG_SZ)
    throw WinException::Formatted("Registry value %s is not type REG_SZ.", name);
  // The text ends at its first zero, or where the data ends when it has none.
  const auto* end = static_cast<const unsigned char*>(std::memchr(data, 0, size));
  char* text = CopyText(reinterpret_cast<const char*>(data), end ? end - data : size);
  // The old text is freed only once the new one exists, so a throw from Read, the type test or
  // CopyText leaves the earlier result valid.
  delete[] lastString;
  lastString = text;
  return lastString;
}

std::uint32_t CRegistry::GetDword(const char* name) {
  // Zeroed, so that a REG_DWORD value stored with fewer than four bytes reads as a number
  // and not as whatever the stack held.
  unsigned char data[kReadBufferBytes] = {};
  std::uint32_t type = 0;
  std::uint32_t size = 0;
  Read(name, &type, data, &size);
  if (type != plat::REG_DWORD) {
    throw WinException::Formatted("Registry value %s is not type REG_DWORD.", name);
  }
  std::uint32_t value = 0;
  // Copying the bytes avoids reading an integer through a char buffer that may not be aligned for
  // one.
  std::memcpy(&value, data, sizeof value);
  return value;
}

void CRegistry::Write(const char* name, std::uint32_t type, const unsigned char* data,
                      std::uint32_t size) {
  if (!subKey) throw WinException::Formatted("%s", "Invalid Registry Key.");
  plat::HKEY key = nullptr;
  // Unlike the open in Read, this creates a key that does not exist yet, so a first write needs no
  // preparation.
  if (plat::RegCreateKeyExA(rootKey, subKey, 0, "", plat::REG_OPTION_NON_VOLATILE,
                            plat::KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0) {
    throw WinException::Formatted("Registry key %s was not found.", subKey);
  }
  const LONG status = plat::RegSetValueExA(key, name, 0, type, data, size);
  plat::RegCloseKey(key);
  if (status != 0) throw WinException::Formatted("Error setting Registry value %s.", name);
}

void CRegistry::SetString(const char* name, const char* text) {
  // The stored size includes the terminating zero: "abc" is written as 4 bytes.
  Write(name, plat::REG_SZ, reinterpret_cast<const unsigned char*>(text),
        static_cast<std::uint32_t>(std::strlen(text) + 1));
}

void CRegistry::SetDword(const char* name, const std::uint32_t* value) {
  Write(name, plat::REG_DWORD, reinterpret_cast<const unsigned char*>(value), 4);
}
