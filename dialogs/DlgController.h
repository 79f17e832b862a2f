#pragma once
// The controller of one open modal dialog. The dialog procedure makes it at WM_INITDIALOG
// through a factory, hands it the dialog's commands and notifications, and deletes it through
// the virtual destructor at WM_DESTROY. `data` is the opener's data object, not owned.
#include "platform/Window.h"

class DlgController {
 public:
  explicit DlgController(void* dialogData) : data(dialogData) {}
  virtual ~DlgController() = default;
  DlgController(const DlgController&) = delete;
  DlgController& operator=(const DlgController&) = delete;

  // Called once when the dialog is made; the result is not used.
  virtual BOOL OnInit(HWND dialog) = 0;
  // A WM_COMMAND: the control or command ID and the notification code. True when handled.
  virtual bool OnCommand(HWND dialog, int id, int code) = 0;
  // A WM_NOTIFY with its parameters unchanged. True when handled.
  virtual bool OnNotify(HWND dialog, WPARAM wParam, LPARAM lParam) = 0;

  void* data;
};
