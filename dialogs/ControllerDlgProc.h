#pragma once
// The one dialog procedure of the system's own dialogs. WM_INITDIALOG's parameter is the
// CtrlFactory; the controller it makes is kept in the dialog's user data until WM_DESTROY.
#include "platform/Window.h"

INT_PTR ControllerDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a dialog of the program's resources through ControllerDlgProc: the result given to
// EndDialog, or -1 when the dialog cannot be made.
class CtrlFactory;
INT_PTR RunControllerDialog(HINSTANCE instance, int templateId, HWND owner, CtrlFactory* factory);
