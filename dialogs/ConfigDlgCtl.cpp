// The modem address command: edits the scope's address with dialog 101. The caller then
// rebuilds the window title and the Start item.
#include "dialogs/ConfigDlgCtl.h"

#include "app/CApp.h"

void CApp::EditModemAddress(HWND window) {
  ConfigDlgData dlgData;
  if (RunTextDialog<ConfigDlgCtl>(hInstance, window, scope->address, dlgData)) {
    scope->address.Set(dlgData.text.buffer);
  }
}
