/*
 * Runs a modal dialog that centres itself over its owner and closes on OK or Cancel.
 */
#include "app/AboutBox.h"

#include "platform/Dialog.h"

void AboutBox::Show(HINSTANCE instance, const char* templateName, HWND owner) {
  DialogBoxParamA(instance, templateName, owner, AboutDlgProc, 0);
}

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) {
    CenterDialog(dialog);
    return TRUE;
  }
  // IDCANCEL also arrives from Esc and the close box.
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return FALSE;
}

void CenterDialog(HWND dialog) {
  HWND reference = GetParent(dialog);
  if (!reference) reference = GetDesktopWindow();
  RECT outer{0, 0, 0, 0};
  RECT own{0, 0, 0, 0};
  GetWindowRect(reference, &outer);
  GetWindowRect(dialog, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  // An owner from 100 to 500 and a dialog 200 wide give 100 + (400 - 200) / 2 = 200.
  const int x = outer.left + ((outer.right - outer.left) - width) / 2;
  const int y = outer.top + ((outer.bottom - outer.top) - height) / 2;
  // SWP_NOSIZE makes the two zeros for the size be ignored.
  SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE);
}
