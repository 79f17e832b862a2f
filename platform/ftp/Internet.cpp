// The handle calls of the layer's FTP client. The protocol lands in the following commits;
// until then a session can be opened and closed, and every other call fails cleanly.
#include "platform/Internet.h"

#include "platform/LastError.h"

namespace plat {

namespace {
constexpr HINTERNET kSessionHandle = 1;
}

HINTERNET InternetOpenA(const char*, DWORD accessType, const char*, const char*, DWORD) {
  if (accessType != INTERNET_OPEN_TYPE_DIRECT) {
    SetLastError(ERROR_INVALID_DATA);
    return kNoHandle;
  }
  return kSessionHandle;
}

HINTERNET InternetConnectA(HINTERNET, const char*, WORD, const char*, const char*, DWORD, DWORD,
                           std::uintptr_t) {
  SetLastError(ERROR_INTERNET_CANNOT_CONNECT);
  return kNoHandle;
}

HINTERNET FtpOpenFileA(HINTERNET, const char*, DWORD, DWORD, std::uintptr_t) {
  SetLastError(ERROR_INVALID_HANDLE);
  return kNoHandle;
}

BOOL InternetReadFile(HINTERNET, void*, DWORD, DWORD* delivered) {
  if (delivered) *delivered = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL InternetWriteFile(HINTERNET, const void*, DWORD, DWORD* taken) {
  if (taken) *taken = 0;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL InternetCloseHandle(HINTERNET handle) { return handle == kSessionHandle; }

}  // namespace plat
