// The scope's FTP session with the modem: connecting, disconnecting and fetching one frame.
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "link/FrameTap.h"

namespace {
// Every file of the modem is read fresh, never cached, in binary.
constexpr DWORD kFileFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
constexpr char kModemUser[] = "rdx7310";

FrameTap frameTap = nullptr;
void* frameTapContext = nullptr;
}  // namespace

void SetFrameTap(FrameTap tap, void* context) {
  frameTap = tap;
  frameTapContext = context;
}

int CScope::Connect() {
  // Connecting again while connected keeps the open handle and the samples; going on would
  // overwrite the handle without closing it.
  if (connected != 0) return 1;
  xMin = 0.0;
  xMax = xFullScale;
  iSamples.DeleteAll();
  qSamples.DeleteAll();
  hConnection = InternetConnectA(hSession, address.buffer, INTERNET_DEFAULT_FTP_PORT, kModemUser,
                                 nullptr, INTERNET_SERVICE_FTP, 0, 0);
  // A failed connect has already emptied the samples and reset the x range.
  if (hConnection == kNoHandle) return 0;
  connected = 1;
  return 1;
}

void CScope::Disconnect() {
  if (hConnection != kNoHandle) InternetCloseHandle(hConnection);
  connected = 0;
  hConnection = kNoHandle;
}

int CScope::FetchFrame() {
  if (connected == 0) return 0;
  // DecodeFrame appends, and the estimator reads from the start of the arrays, so old samples left
  // here would be measured in place of the new ones. A failed fetch therefore leaves the arrays
  // empty.
  iSamples.DeleteAll();
  qSamples.DeleteAll();
  const HINTERNET file = FtpOpenFileA(hConnection, "savro:", GENERIC_READ, kFileFlags, 0);
  if (file == kNoHandle) return 0;
  unsigned char frame[kLongFrameBytes];
  DWORD delivered = 0;
  const BOOL ok = InternetReadFile(file, frame, kLongFrameBytes, &delivered);
  // Closed before the result is judged, so a failed or short read does not leave the file open.
  InternetCloseHandle(file);
  if (!ok || delivered < static_cast<DWORD>(kShortFrameBytes)) return 0;
  // The bytes are in a local buffer: a tap that keeps them must copy them before it returns.
  if (frameTap != nullptr) frameTap(frameTapContext, frame, static_cast<int>(delivered));
  DecodeFrame(frame, static_cast<int>(delivered));
  return 1;
}
