// The reFLASH dialog's opening, its commands and Browse; the upload is in ReflashUpload.cpp.
#include "dialogs/ReflashDlgCtl.h"

#include <algorithm>

#include "app/CApp.h"
#include "dialogs/ControllerDlgProc.h"
#include "dialogs/ControllerFactory.h"
#include "dialogs/ReflashTargets.h"
#include "foundation/CRegistry.h"
#include "platform/CommonDialogs.h"
#include "platform/Dialog.h"

namespace {

constexpr int kFileBufferBytes = 2048;
constexpr DWORD kOpenFileNameSize = 88;
constexpr char kBinFilter[] = "BIN Files\0*.bin\0";

// The folder part of a path, up to and including its last separator: "/" on this system,
// "\" as well for paths written the other way. "." when there is none.
CStr InitialFolder(const char* path) {
  CStr folder(".");
  if (path[0] == '\0') return folder;
  folder = path;
  const int slash = std::max(folder.ReverseFind('/'), folder.ReverseFind('\\'));
  if (slash == -1) {
    folder = ".";
  } else {
    folder = folder.Mid(0, slash + 1);
  }
  return folder;
}

}  // namespace

ReflashDlgCtl::ReflashDlgCtl(HWND dialog, ReflashDlgData* dialogData)
    : DlgController(dialogData),
      dlgData(nullptr),
      fileEdit(GetDlgItem(dialog, kFileEditId)),
      browseButton(GetDlgItem(dialog, kBrowseId)),
      targetCombo(GetDlgItem(dialog, kTargetComboId)),
      statusLine(GetDlgItem(dialog, kStatusLineId)) {
  dlgData = dialogData;
}

BOOL ReflashDlgCtl::OnInit(HWND) {
  CStr fileName;
  DWORD index = 0;
  try {
    CRegistry registry(0, kSettingsKey);
    fileName = registry.GetString(kDataFileValue);
    index = registry.GetDword(kImageTypeValue);
  } catch (...) {
    fileName = "";
    index = 0;
  }
  for (const char* target : ReflashTargets) {
    SendMessageA(targetCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(target));
  }
  SendMessageA(fileEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fileName.buffer));
  SendMessageA(targetCombo, CB_SHOWDROPDOWN, TRUE, 0);
  SendMessageA(targetCombo, CB_SETCURSEL, index, 0);
  return TRUE;
}

// While the upload or the polling runs, only Cancel does anything, and only while polling:
// it ends the polling at the next moment the wait looks (the dialog then closes with 0).
bool ReflashDlgCtl::OnCommand(HWND dialog, int id, int) {
  if (id != IDOK && id != IDCANCEL && id != kBrowseId) return false;
  if (busy) {
    if (id == IDCANCEL && polling) cancelRequested = true;
    return true;
  }
  if (id == IDOK) {
    UploadImage(dialog);
  } else if (id == IDCANCEL) {
    EndDialog(dialog, 0);
  } else {
    BrowseForImage(dialog);
  }
  return true;
}

bool ReflashDlgCtl::OnNotify(HWND, WPARAM, LPARAM) { return false; }

void ReflashDlgCtl::BrowseForImage(HWND dialog) {
  char file[kFileBufferBytes] = {};
  SendMessageA(fileEdit, WM_GETTEXT, kFileBufferBytes, reinterpret_cast<LPARAM>(file));
  const CStr folder = InitialFolder(file);
  file[0] = '\0';
  OPENFILENAMEA request{};
  request.lStructSize = kOpenFileNameSize;
  request.hwndOwner = dialog;
  request.lpstrFilter = kBinFilter;
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = kFileBufferBytes;
  request.lpstrInitialDir = folder.buffer;
  request.lpstrTitle = "File Open";
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
  request.lpstrDefExt = "bin";
  GetOpenFileNameA(&request);
  SendMessageA(fileEdit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(file));
}

void CApp::RunReflash(HWND window) {
  ReflashDlgData dlgData;
  dlgData.address = scope->address;
  dlgData.scope = scope;
  ControllerFactory<ReflashDlgCtl, ReflashDlgData> factory(&dlgData);
  RunControllerDialog(hInstance, ReflashDlgCtl::kTemplateId, window, &factory);
}
