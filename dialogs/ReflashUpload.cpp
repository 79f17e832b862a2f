// The reFLASH dialog's OK: the image is sent to the chosen target straight from a read-only
// view of the mapped file in one write, then the modem's progress is polled.
//
//   > STOR app:          (the whole image on the data connection)
//   < 226 ok
//   ... every two seconds, on a fresh connection:
//   > RETR status:       < "40 of 120"
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "dialogs/ProgressText.h"
#include "dialogs/ReflashDlgCtl.h"
#include "display/CScope.h"
#include "foundation/CRegistry.h"
#include "platform/Dialog.h"
#include "platform/FileMap.h"
#include "platform/LastError.h"

namespace {

constexpr char kModemUser[] = "rdx7310";
// Always fresh from the modem, never cached, in binary.
constexpr DWORD kModemFileFlags =
    INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | FTP_TRANSFER_TYPE_BINARY;
constexpr int kPathBytes = 1024;
constexpr int kTargetBytes = 25;
constexpr DWORD kStatusBytes = 1024;
constexpr char kFileBoxCaption[] = "FTP";
constexpr char kOutcomeCaption[] = "Modem reFLASH";
constexpr char kCompleteText[] = "reFLASH is complete!";
constexpr char kProgressBarClass[] = "msctls_progress32";
// The progress bar's place in dialog units: below the status line, above the buttons.
constexpr RECT kProgressBarUnits{17, 80, 17 + 226, 80 + 6};
// How often the wait between polls looks at Cancel.
constexpr ULONGLONG kCancelCheckMs = 50;

}  // namespace

void ReflashDlgCtl::UploadImage(HWND dialog) {
  busy = true;
  Progress progress{0, 0};
  char path[kPathBytes] = {};
  const SendResult sent = SendImage(dialog, path);
  if (sent == SendResult::kNoConnection) SetStatus("Error opening FTP connection!");
  if (sent == SendResult::kFailed) SetStatus("Error sending file!");
  if (sent == SendResult::kSent) {
    if (!PollProgress(dialog, path, progress)) {
      EndDialog(dialog, 0);
    } else if (progress.done > 0) {
      ShowOutcome(dialog);
      EndDialog(dialog, 1);
    }
  }
  busy = false;
}

// The dialog is about to close by itself: its last status line stays readable in a box, so
// that a loaded image is never taken for a failed one.
void ReflashDlgCtl::ShowOutcome(HWND dialog) {
  char status[kStatusBytes + 64] = {};
  SendMessageA(statusLine, WM_GETTEXT, sizeof status, reinterpret_cast<LPARAM>(status));
  const bool complete = std::strcmp(status, kCompleteText) == 0;
  MessageBoxA(dialog, status, kOutcomeCaption, complete ? MB_ICONINFORMATION : MB_ICONERROR);
}

HINTERNET ReflashDlgCtl::ConnectToModem() {
  return InternetConnectA(dlgData->scope->hSession, dlgData->address.buffer,
                          INTERNET_DEFAULT_FTP_PORT, kModemUser, nullptr, INTERNET_SERVICE_FTP, 0,
                          0);
}

void ReflashDlgCtl::SetStatus(const char* text) {
  SendMessageA(statusLine, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

// The connection is made before the file is looked at.
ReflashDlgCtl::SendResult ReflashDlgCtl::SendImage(HWND dialog, char* path) {
  SetStatus("Sending data file...");
  const HINTERNET connection = ConnectToModem();
  if (connection == kNoHandle) return SendResult::kNoConnection;
  SendMessageA(fileEdit, WM_GETTEXT, kPathBytes, reinterpret_cast<LPARAM>(path));
  const SendResult result = SendMappedFile(dialog, connection, path);
  InternetCloseHandle(connection);
  return result;
}

ReflashDlgCtl::SendResult ReflashDlgCtl::SendMappedFile(HWND dialog, HINTERNET connection,
                                                        const char* path) {
  const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return RefuseFile(dialog, "Could not open selected file!");
  DWORD sizeHigh = 0;
  const DWORD size = GetFileSize(file, &sizeHigh);
  if (sizeHigh != 0) {
    // One write takes at most 4 GiB - 1 bytes: a larger image would go out cut.
    CloseHandle(file);
    return SendResult::kFailed;
  }
  const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, sizeHigh, size, nullptr);
  if (!mapping) {
    CloseHandle(file);
    return RefuseFile(dialog, "Internal Error #144527!");
  }
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  if (!view) {
    CloseHandle(file);
    CloseHandle(mapping);
    return RefuseFile(dialog, "Internal Error #144528!");
  }
  const bool written = WriteTarget(connection, view, size);
  UnmapViewOfFile(view);
  CloseHandle(mapping);
  CloseHandle(file);
  return written ? SendResult::kSent : SendResult::kFailed;
}

ReflashDlgCtl::SendResult ReflashDlgCtl::RefuseFile(HWND dialog, const char* text) {
  MessageBoxA(dialog, text, kFileBoxCaption, MB_ICONERROR);
  EndDialog(dialog, 1);
  return SendResult::kDialogClosed;
}

// The whole view goes to the target in one write; fewer bytes taken, or a final reply that
// is not 2xx, is a failure.
bool ReflashDlgCtl::WriteTarget(HINTERNET connection, const void* view, DWORD size) {
  char target[kTargetBytes] = {};
  SendMessageA(targetCombo, WM_GETTEXT, kTargetBytes, reinterpret_cast<LPARAM>(target));
  const HINTERNET remote = FtpOpenFileA(connection, target, GENERIC_WRITE, kModemFileFlags, 0);
  if (remote == kNoHandle) return false;
  DWORD taken = 0;
  const BOOL ok = InternetWriteFile(remote, view, size, &taken);
  // The close reads the modem's final reply: only a 2xx one says the image arrived whole.
  const BOOL closed = InternetCloseHandle(remote);
  return ok && taken == size && closed;
}

// False when Cancel ended the polling.
bool ReflashDlgCtl::PollProgress(HWND dialog, const char* path, Progress& progress) {
  polling = true;
  cancelRequested = false;
  MakeProgressBar(dialog);
  bool cancelled = false;
  for (;;) {
    if (!WaitForNextPoll()) {
      cancelled = true;
      break;
    }
    if (!PollOnce(path, progress)) break;
  }
  if (progressBar) DestroyWindow(progressBar);
  progressBar = nullptr;
  polling = false;
  return !cancelled;
}

// One reading of "status:" on a fresh connection. True when polling goes on.
bool ReflashDlgCtl::PollOnce(const char* path, Progress& progress) {
  const HINTERNET connection = ConnectToModem();
  if (connection == kNoHandle) {
    SetStatus("Error opening FTP connection!");
    return false;
  }
  char text[kStatusBytes + 1];
  const StatusRead read = ReadStatus(connection, text);
  InternetCloseHandle(connection);
  if (read == StatusRead::kRefused) return true;
  if (read == StatusRead::kFailed) {
    SetStatus("Error reading modem status!");
    return false;
  }
  ParseProgress(text, &progress.done, &progress.total);
  SetStatus((CStr("Writing FLASH: ") + text).buffer);
  ShowProgress(progress);
  if (progress.done != 0 && progress.done == progress.total) {
    SetStatus(kCompleteText);
    SaveChoices(path);
    return false;
  }
  return progress.done != 0 || progress.total != 0;
}

// An error reply of the modem's server to "status:" only means "not now".
ReflashDlgCtl::StatusRead ReflashDlgCtl::ReadStatus(HINTERNET connection, char* text) {
  const HINTERNET file = FtpOpenFileA(connection, "status:", GENERIC_READ, kModemFileFlags, 0);
  if (file == kNoHandle) {
    return GetLastError() == ERROR_INTERNET_EXTENDED_ERROR ? StatusRead::kRefused
                                                           : StatusRead::kFailed;
  }
  DWORD delivered = 0;
  const BOOL ok = InternetReadFile(file, text, kStatusBytes, &delivered);
  InternetCloseHandle(file);
  if (!ok) return StatusRead::kFailed;
  text[std::min(delivered, kStatusBytes)] = '\0';
  return StatusRead::kRead;
}

// Waits one poll interval with the dialog painted and its Cancel live. False when Cancel was
// pressed.
bool ReflashDlgCtl::WaitForNextPoll() {
  const ULONGLONG end = GetTickCount64() + kPollIntervalMs;
  while (!cancelRequested) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return true;
    SleepPumping(static_cast<DWORD>(std::min<ULONGLONG>(end - now, kCancelCheckMs)));
  }
  return false;
}

// Failures to save are ignored: the reFLASH itself is complete.
void ReflashDlgCtl::SaveChoices(const char* path) {
  const auto index = static_cast<std::uint32_t>(SendMessageA(targetCombo, CB_GETCURSEL, 0, 0));
  try {
    CRegistry registry(0, kSettingsKey);
    registry.SetString(kDataFileValue, path);
    registry.SetDword(kImageTypeValue, &index);
  } catch (...) {
  }
}

void ReflashDlgCtl::MakeProgressBar(HWND dialog) {
  RECT place = kProgressBarUnits;
  MapDialogRect(dialog, &place);
  progressBar = CreateWindowExA(
      0, kProgressBarClass, "", WS_CHILD | WS_VISIBLE, place.left, place.top,
      place.right - place.left, place.bottom - place.top, dialog,
      reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kProgressBarId)), nullptr, nullptr);
  ShowProgress(Progress{0, 0});
}

// done of total, kept inside the bar's range whatever the modem says.
void ReflashDlgCtl::ShowProgress(const Progress& progress) {
  if (!progressBar) return;
  const std::int32_t total = std::max(progress.total, 1);
  const std::int32_t done = std::clamp(progress.done, 0, total);
  SendMessageA(progressBar, PBM_SETRANGE32, 0, total);
  SendMessageA(progressBar, PBM_SETPOS, static_cast<WPARAM>(done), 0);
}
