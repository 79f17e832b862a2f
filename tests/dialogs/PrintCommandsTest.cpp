// The print commands of the main window, which arrive only as WM_COMMAND (their menu items
// stay grayed): the page shows the last frame read from the modem.
#include <gtest/gtest.h>

#include <vector>

#include "display/PrintLayout.h"
#include "platform/Gdi.h"
#include "tests/app/AppWindow.h"
#include "tests/app/ModemSim.h"

namespace {

using namespace plat::test;

// A page of 4800 x 6600 pixels in the font of a 600-dpi printer. The scope's print record owns
// it and deletes it when the window closes; the test reads it before.
HDC MakePage() {
  HDC page = CreateImageDC(4800, 6600);
  SetImageDCFontPixelHeight(page, 100);
  return page;
}

class PrintCommandsTest : public AppWindowTest {};

TEST_F(PrintCommandsTest, SetupThenPrintDrawsTheLastFrameOnThePage) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_STOP);
  ASSERT_EQ(Scope().iSamples.GetCount(), 1024);

  std::vector<DWORD> flags;
  HDC page = nullptr;
  SetPrintDlgHook([&](PRINTDLGA& request) -> BOOL {
    flags.push_back(request.Flags);
    request.hDC = page = MakePage();
    return TRUE;
  });
  Command(IDM_PRINTER_SETUP);
  Command(IDM_PRINT);
  ASSERT_EQ(flags, std::vector<DWORD>{0x140});
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Scope().printWidth, 4800);
  EXPECT_EQ(Scope().printHeight, 6600);
  EXPECT_TRUE(Grayed(IDM_PRINTER_SETUP));
  EXPECT_TRUE(Grayed(IDM_PRINT));

  const PrintLayout layout = MakePrintLayout(4800, 6600, SIZE{0, 100}, SIZE{50, 100});
  for (int i = 0; i < 1024; ++i) {
    const int x =
        CScope::MapToPixel(Scope().iSamples.At(i), 0, 255, layout.plotLeft, layout.plotRight);
    const int y =
        CScope::MapToPixel(Scope().qSamples.At(i), 0, 255, layout.plotBottom, layout.plotTop);
    if (x >= layout.plotRight || y >= layout.plotBottom) continue;  // clipped away
    ASSERT_EQ(GetPixel(page, x, y), RGB(255, 0, 0)) << "sample " << i;
  }
  EXPECT_EQ(GetPixel(page, layout.plotLeft, layout.plotTop), RGB(0, 0, 0));
}

TEST_F(PrintCommandsTest, PrintWhileRunningDoesNothing) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  int asked = 0;
  SetPrintDlgHook([&](PRINTDLGA&) -> BOOL {
    ++asked;
    return FALSE;
  });
  Command(IDM_PRINT);
  Command(IDM_STOP);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
