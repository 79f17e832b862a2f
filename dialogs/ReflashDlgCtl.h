#pragma once
// Controller of the Modem reFLASH dialog (template 108): the user picks a local image and a
// firmware target; OK sends the whole image by FTP to that target and then polls the modem's
// "status:" file every two seconds, showing its progress in the status line and a progress
// bar, until the modem reports completion, an error ends the polling, or Cancel is pressed.
// On completion the file and the target are saved in the settings store. When the dialog
// closes by itself after the modem reported progress, a box repeats its last status line.
#include <cstdint>

#include "dialogs/DlgController.h"
#include "dialogs/ReflashDlgData.h"
#include "platform/Internet.h"

class ReflashDlgCtl : public DlgController {
 public:
  static constexpr int kTemplateId = 108;
  enum : int {
    kFileEditId = 1026,
    kBrowseId = 1027,
    kTargetComboId = 1029,
    kStatusLineId = 1030,
    kProgressBarId = 1031,  // made while polling, between the status line and the buttons
  };
  static constexpr std::uint32_t kPollIntervalMs = 2000;

  ReflashDlgCtl(HWND dialog, ReflashDlgData* dialogData);

  BOOL OnInit(HWND dialog) override;
  bool OnCommand(HWND dialog, int id, int code) override;
  bool OnNotify(HWND dialog, WPARAM wParam, LPARAM lParam) override;

  void BrowseForImage(HWND dialog);
  void UploadImage(HWND dialog);

  ReflashDlgData* dlgData;
  HWND fileEdit;
  HWND browseButton;
  HWND targetCombo;
  HWND statusLine;

 private:
  enum class SendResult { kNoConnection, kDialogClosed, kFailed, kSent };
  enum class StatusRead { kRefused, kFailed, kRead };
  struct Progress {
    std::int32_t done;
    std::int32_t total;
  };

  void ShowOutcome(HWND dialog);
  SendResult SendImage(HWND dialog, char* path);
  SendResult SendMappedFile(HWND dialog, HINTERNET connection, const char* path);
  SendResult RefuseFile(HWND dialog, const char* text);
  bool WriteTarget(HINTERNET connection, const void* view, DWORD size);
  bool PollProgress(HWND dialog, const char* path, Progress& progress);
  bool PollOnce(const char* path, Progress& progress);
  StatusRead ReadStatus(HINTERNET connection, char* text);
  bool WaitForNextPoll();
  HINTERNET ConnectToModem();
  void SetStatus(const char* text);
  void SaveChoices(const char* path);
  void MakeProgressBar(HWND dialog);
  void ShowProgress(const Progress& progress);

  HWND progressBar = nullptr;
  bool busy = false;             // OK's upload or polling is running
  bool polling = false;          // the polling of "status:" is running
  bool cancelRequested = false;  // Cancel was pressed while polling
};
