/*
 * Moves text between a dialog's edit control and its CStr: loaded at opening, stored on OK.
 */
#include "dialogs/TextDlgCtl.h"

void InitTextEdit(HWND edit, const CStr& text) {
  SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.buffer));
}

bool TextDlgCommand(HWND dialog, HWND edit, CStr& text, int id) {
  if (id == IDOK) {
    const auto length = static_cast<unsigned>(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0));
    // At most 254 characters pass, so text and terminator fit the 256-byte buffer.
    if (length < kMaxTextDlgLength) {
      char buffer[256] = {};
      SendMessageA(edit, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
      text = buffer;
    }
    EndDialog(dialog, 1);
    return true;
  }
  if (id == IDCANCEL) {
    EndDialog(dialog, 0);
    return true;
  }
  return false;
}
