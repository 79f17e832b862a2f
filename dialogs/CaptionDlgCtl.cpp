// The caption command: edits the scope's caption with dialog 109.
#include "dialogs/CaptionDlgCtl.h"

#include "app/CApp.h"

void CApp::EditCaption(HWND window) {
  CaptionDlgData dlgData;
  if (RunTextDialog<CaptionDlgCtl>(hInstance, window, scope->caption, dlgData)) {
    scope->SetCaption(dlgData.text.buffer);
  }
}
