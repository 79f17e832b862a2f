/*
 * Gives each modal dialog a heap controller for its lifetime: the factory passed as the creation
 * parameter builds it, the dialog's user data holds it, and messages are forwarded to it until
 * destruction frees it.
 */
#include "dialogs/ControllerDlgProc.h"

#include "dialogs/CtrlFactory.h"
#include "platform/Dialog.h"

namespace {

DlgController* ControllerOf(HWND dialog) {
  return reinterpret_cast<DlgController*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
}

INT_PTR OnInitDialog(HWND dialog, LPARAM lParam) {
  auto* factory = reinterpret_cast<CtrlFactory*>(lParam);
  DlgController* controller = factory->Create(dialog);
  // Stored before OnInit runs, so that notifications its control changes send back, such as
  // EN_CHANGE, already find the controller.
  SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
  controller->OnInit(dialog);
  return TRUE;
}

}  // namespace

INT_PTR ControllerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null for messages that arrive before WM_INITDIALOG, such as WM_SETFONT, so the command and
  // notification cases test it first.
  DlgController* controller = ControllerOf(dialog);
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog(dialog, lParam);
    case WM_COMMAND:
      return controller && controller->OnCommand(dialog, LOWORD(wParam), HIWORD(wParam)) ? TRUE
                                                                                         : FALSE;
    case WM_NOTIFY:
      return controller && controller->OnNotify(dialog, wParam, lParam) ? TRUE : FALSE;
    case WM_DESTROY:
      delete controller;
      SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
      return FALSE;
    default:
      return FALSE;
  }
}

INT_PTR RunControllerDialog(HINSTANCE instance, int templateId, HWND owner, CtrlFactory* factory) {
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(templateId), owner, ControllerDlgProc,
                         reinterpret_cast<LPARAM>(factory));
}
