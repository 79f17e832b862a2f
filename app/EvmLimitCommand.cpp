// The EVM limit command: edits the limit of the EVM ring with dialog 110. A text that is not
// a number of dB from 0 to 60 is refused with a message and the old limit stays.
#include "dialogs/EvmLimitDlgCtl.h"

#include "app/CApp.h"
#include "foundation/CRegistry.h"

void CApp::SetEvmLimit(HWND window) {
  char current[16];
  FormatEvmLimit(view.evmLimitTenthsDb, current, sizeof current);
  EvmLimitDlgData dlgData;
  if (!RunTextDialog<EvmLimitDlgCtl>(hInstance, window, CStr(current), dlgData)) return;
  std::uint32_t tenths = 0;
  if (!ParseEvmLimit(dlgData.text.buffer, &tenths)) {
    MessageBoxA(window, "The EVM limit is a number of dB from 0 to 60.", "EVM Limit",
                MB_ICONINFORMATION);
    return;
  }
  view.evmLimitTenthsDb = tenths;
  StoreViewValue(kEvmLimitTenthsDbValue, tenths);
  if (Replaying() && recording->position >= 0) ShowFrame(window);
}
