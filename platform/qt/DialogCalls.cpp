// The dialog calls of platform/Dialog.h on Qt.
#include "platform/Dialog.h"
#include "platform/LastError.h"
#include "platform/Resources.h"
#include "platform/qt/DialogWindow.h"

namespace plat {

namespace {
constexpr DWORD kErrorResourceNotFound = 1814;
}

// Returns only once the dialog is over, since Run holds the modal loop. The result is the value
// given to EndDialog, or -1 when no template has that name, in which case no window is made.
INT_PTR DialogBoxParamA(HINSTANCE, const char* templateName, HWND owner, DLGPROC dialogProc,
                        LPARAM initParam) {
  const DialogTemplate* dialog = FindDialogResource(templateName);
  if (!dialog) {
    SetLastError(kErrorResourceNotFound);
    return -1;
  }
  qt::EnsureApp();
  auto* window = new qt::DialogWindow(*dialog, qt::QtWindow::From(owner), dialogProc);
  return window->Run(initParam);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  qt::DialogWindow* window = qt::DialogWindow::From(dialog);
  if (!window) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  window->End(result);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) {
  qt::DialogWindow* window = qt::DialogWindow::From(dialog);
  return window ? window->FindControl(id) : nullptr;
}

int GetDlgCtrlID(HWND control) {
  qt::QtWindow* window = qt::QtWindow::From(control);
  // Null, a handle that is no window and a window of another kind all give 0.
  return window && window->kind() == qt::QtWindow::Kind::kControl ? window->controlId : 0;
}

BOOL MapDialogRect(HWND dialog, RECT* rect) {
  qt::DialogWindow* window = qt::DialogWindow::From(dialog);
  if (!window || !rect) return FALSE;
  // Each corner is mapped as the position of an empty rectangle, so right and bottom stay
  // exclusive as RECT needs; QRect::right() would be one less. With a horizontal base unit of 8, a
  // right of 10 becomes 20.
  const QRect pixels = window->ToPixels(QRect(rect->left, rect->top, 0, 0));
  const QRect corner = window->ToPixels(QRect(rect->right, rect->bottom, 0, 0));
  *rect = RECT{pixels.x(), pixels.y(), corner.x(), corner.y()};
  return TRUE;
}

}  // namespace plat
