// Printer device contexts, documents, and the file-open and printer dialogs through the hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/CommonDialogs.h"
#include "platform/Gdi.h"
#include "platform/TestHooks.h"
#include "tests/dialogs/TempDir.h"

namespace {

// Prints through a PDF device context and drives the printer and file-open dialogs without a
// screen. A print goes from the context made for a path, through one document of one page, to a
// file that is read back whole and checked for its size and its opening bytes. In the dialog tests
// a hook stands in for the user: it checks the request it gets, fills in the answer and returns
// TRUE, and the test then looks at what reached the caller. Hooks are shared by the whole process,
// so the tests that set one clear it at their end.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One page with a frame, a marker and a title, as a print does.
void PrintOnePage(HDC dc) {
  // No output name is given here: the file is the one named when the context was made.
  DOCINFOA info{20, "Plot", nullptr, nullptr, 0};
  EXPECT_GT(StartDocA(dc, &info), 0);
  EXPECT_GT(StartPage(dc), 0);
  // SetMapMode returns the mode before the call, so this also checks that the page starts out in
  // device pixels.
  EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_TEXT);
  HPEN pen = CreatePen(PS_SOLID, 1, PALETTERGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  Rectangle(dc, 132, 150, 4680, 6438);
  TextOutA(dc, 2050, 25, "10.0.0.5", 8);
  // The old pen goes back first, because a pen must not be deleted while a context has it
  // selected.
  SelectObject(dc, old);
  DeleteObject(pen);
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
}

TEST(PdfPrinter, PageOfA600DpiPrinterAndItsFont) {
  TempDir dir;
  const std::string path = dir.path + "/platform_print.pdf";
  std::remove(path.c_str());
  HDC dc = CreatePdfPrinterDC(path.c_str());
  ASSERT_NE(dc, nullptr);
  // At 600 dots an inch, 4800 by 6600 is a printable area of 8 by 11 inches.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 4800);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 6600);
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, "x", 1, &size);
  // 50 dots wide is 12 characters an inch, and 100 dots high is 6 lines an inch.
  EXPECT_EQ(size.cx, 50);
  EXPECT_EQ(size.cy, 100);
  PrintOnePage(dc);
  const std::string first = ReadFile(path);
  EXPECT_GT(first.size(), 500u);
  // A search from the end that may start no later than 0 matches only at the very beginning.
  EXPECT_EQ(first.rfind("%PDF", 0), 0u);
  // The same context prints again: the file is written anew.
  std::remove(path.c_str());
  PrintOnePage(dc);
  EXPECT_EQ(ReadFile(path).rfind("%PDF", 0), 0u);
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(PrintDialog, HookAnswersAndRecordsAreFreedWithGlobalFree) {
  TempDir dir;
  const std::string path = dir.path + "/platform_hook.pdf";
  int calls = 0;
  test::SetPrintDlgHook([&](PRINTDLGA& request) {
    ++calls;
    EXPECT_EQ(request.Flags, PD_PRINTSETUP | PD_RETURNDC);
    request.hDC = CreatePdfPrinterDC(path.c_str());
    // Taken with malloc because the caller owns the block afterwards and gives it back with
    // GlobalFree.
    request.hDevMode = std::malloc(16);
    return TRUE;
  });
  PRINTDLGA request{};
  request.lStructSize = kPrintDlgSize;
  request.Flags = PD_PRINTSETUP | PD_RETURNDC;
  ASSERT_TRUE(PrintDlgA(&request));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetDeviceCaps(request.hDC, HORZRES), 4800);
  EXPECT_EQ(GlobalFree(request.hDevMode), nullptr);
  DeleteDC(request.hDC);
  test::ClearHooks();
}

TEST(PrintDialog, DefaultPrinterWithoutOneGivesZeroAndNoBlocks) {
  PRINTDLGA request{};
  request.lStructSize = kPrintDlgSize;
  request.Flags = PD_PRINTSETUP | PD_RETURNDC | PD_RETURNDEFAULT;
  // No hook is set, so the outcome depends on the machine, and both outcomes are checked.
  if (PrintDlgA(&request)) {
    // A machine with a printer: the record then describes it.
    EXPECT_NE(request.hDC, nullptr);
    EXPECT_NE(request.hDevNames, nullptr);
    GlobalFree(request.hDevMode);
    GlobalFree(request.hDevNames);
    DeleteDC(request.hDC);
  } else {
    EXPECT_EQ(request.hDC, nullptr);
    EXPECT_EQ(request.hDevMode, nullptr);
    EXPECT_EQ(request.hDevNames, nullptr);
  }
}

TEST(FileOpen, HookSeesTheRequestAndFillsTheBuffer) {
  static const char kFilter[] = "BIN Files\0*.bin\0";
  char file[2048] = "";
  test::SetFileOpenHook([](OPENFILENAMEA& request) {
    EXPECT_STREQ(request.lpstrTitle, "File Open");
    EXPECT_STREQ(request.lpstrInitialDir, "/images/");
    EXPECT_STREQ(request.lpstrFilter, "BIN Files");
    // "BIN Files" has 9 characters and a null, so the pattern begins at offset 10.
    EXPECT_STREQ(request.lpstrFilter + 10, "*.bin");
    // lpstrFile is the caller's own buffer, so the name shows up in `file` after the call.
    std::strcpy(request.lpstrFile, "/images/app.bin");
    return TRUE;
  });
  OPENFILENAMEA request{};
  request.lStructSize = 88;
  request.lpstrFilter = kFilter;
  request.nFilterIndex = 1;
  request.lpstrFile = file;
  request.nMaxFile = sizeof file;
  request.lpstrInitialDir = "/images/";
  request.lpstrTitle = "File Open";
  request.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_EXPLORER;
  EXPECT_TRUE(GetOpenFileNameA(&request));
  EXPECT_STREQ(file, "/images/app.bin");
  test::ClearHooks();
}

}  // namespace
