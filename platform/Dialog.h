#pragma once
// Modal dialogs from templates in dialog units, and their controls reached by identifier.
// Template order is tab order; Enter presses the default push button, Escape and the close box
// send command IDCANCEL. EndDialog only asks the dialog to end: it is destroyed after the
// message being handled returns. A modal dialog's loop still delivers the main window's
// timer messages.
#include "platform/Window.h"

namespace plat {

INT_PTR DialogBoxParamA(HINSTANCE instance, const char* templateName, HWND owner,
                        DLGPROC dialogProc, LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
// Dialog units to pixels with the dialog font's base units.
BOOL MapDialogRect(HWND dialog, RECT* rect);

}  // namespace plat
