// Printer set-up and printing through the layer's printer dialog, to a PDF file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display/CScope.h"
#include "platform/TestHooks.h"
#include "tests/dialogs/DialogTestSupport.h"
#include "tests/dialogs/TempDir.h"

namespace {

using plat::test::MessageBoxCall;

// A missing file gives an empty string, so the caller's check for the PDF header fails with its
// message.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrintPlotTest : public HookedTest {
 protected:
  void SetUp() override {
    // The base goes first because it clears every hook, which would also remove the recorder
    // installed below.
    HookedTest::SetUp();
    plat::test::SetMessageBoxHook([this](const MessageBoxCall& call) {
      boxes.push_back(call);
      return IDOK;
    });
    // PrintPlot does nothing while hasPlot is zero, so the fixture starts with one sample and the
    // flag set.
    scope.hasPlot = 1;
    scope.iSamples.Add(200);
    scope.qSamples.Add(50);
    scope.address = "10.1.2.3";
  }

  // The printer dialog answers with a PDF printer, or with "no printer" when `chosen` is false.
  void AnswerPrinterDialog(bool chosen) {
    plat::test::SetPrintDlgHook([this, chosen](PRINTDLGA& request) -> BOOL {
      // The request is copied before the answer is filled in, so ExpectRequest sees what the scope
      // passed and not the hook's handles.
      requests.push_back(request);
      if (!chosen) return FALSE;
      request.hDC = CreatePdfPrinterDC(pdfPath.c_str());
      request.hDevMode = std::malloc(16);  // freed by the scope with the record
      request.hDevNames = std::malloc(16);
      // A PDF printer that could not be made is answered like a cancelled dialog.
      return request.hDC != nullptr;
    });
  }

  // What every printer request holds: a fresh record for the owner with these flags.
  void ExpectRequest(size_t index, DWORD flags) {
    // This stops only the helper and not the calling test, but it keeps the reads below inside the
    // vector.
    ASSERT_GT(requests.size(), index);
    EXPECT_EQ(requests[index].lStructSize, 66u);
    EXPECT_EQ(requests[index].Flags, flags);
    EXPECT_EQ(requests[index].hwndOwner, owner.window);
    EXPECT_EQ(requests[index].hDevMode, nullptr);
    EXPECT_EQ(requests[index].hDevNames, nullptr);
    EXPECT_EQ(requests[index].hDC, nullptr);
  }

  TempDir dir;
  std::string pdfPath = dir.path + "/plot.pdf";
  // Members are destroyed in reverse order, so the scope goes while the folder of its PDF and the
  // owner window still exist.
  CScope scope{owner.window};
  std::vector<MessageBoxCall> boxes;
  std::vector<PRINTDLGA> requests;
};

TEST_F(PrintPlotTest, DefaultPrinterIsFoundOnceAndKeptForTheNextPrint) {
  AnswerPrinterDialog(true);
  scope.PrintPlot(owner.window);
  ASSERT_EQ(requests.size(), 1u);
  // The default printer look-up differs from the 0x140 of PrinterSetup by the added bit 0x400.
  ExpectRequest(0, 0x540);
  ASSERT_NE(scope.printDlg, nullptr);
  const HDC printer = scope.printDlg->hDC;
  EXPECT_EQ(scope.printWidth, GetDeviceCaps(printer, HORZRES));
  EXPECT_EQ(scope.printHeight, GetDeviceCaps(printer, VERTRES));
  EXPECT_GT(scope.printWidth, 0);
  const std::string pdf = ReadFile(pdfPath);
  // Searching backwards from position 0 can match only at the very start, so this checks that the
  // file begins with the PDF header.
  EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << "no PDF at " << pdfPath;
  EXPECT_NE(pdf.find("%%EOF"), std::string::npos);

  std::remove(pdfPath.c_str());
  scope.PrintPlot(owner.window);
  EXPECT_EQ(requests.size(), 1u);  // no second look-up
  EXPECT_EQ(scope.printDlg->hDC, printer);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(PrintPlotTest, MissingDefaultPrinterIsReportedEveryTime) {
  AnswerPrinterDialog(false);
  // A failed look-up leaves no record, so the second attempt asks again: one box after the first
  // pass, two after the second, and two requests in all.
  for (int attempt = 0; attempt < 2; ++attempt) {
    scope.PrintPlot(owner.window);
    ASSERT_EQ(boxes.size(), static_cast<size_t>(attempt + 1));
    EXPECT_EQ(boxes.back().text, "Could not find the default printer.");
    EXPECT_EQ(boxes.back().caption, "Print");
    EXPECT_EQ(boxes.back().type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
    EXPECT_EQ(boxes.back().owner, owner.window);
    EXPECT_EQ(scope.printDlg, nullptr);
  }
  EXPECT_EQ(requests.size(), 2u);
}

// Each condition is tried alone: first connected with a plot, then disconnected without one. The
// hook would supply a printer, so the empty request list shows that PrintPlot stopped before
// asking.
TEST_F(PrintPlotTest, NothingWhileConnectedOrBeforeAFrameWasDrawn) {
  AnswerPrinterDialog(true);
  scope.connected = 1;
  scope.PrintPlot(owner.window);
  scope.connected = 0;
  scope.hasPlot = 0;
  scope.PrintPlot(owner.window);
  EXPECT_TRUE(requests.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(scope.printDlg, nullptr);
  EXPECT_FALSE(std::ifstream(pdfPath).good());
}

TEST_F(PrintPlotTest, SetupReplacesTheRecordAndACancelLeavesNone) {
  AnswerPrinterDialog(true);
  scope.PrinterSetup(owner.window);
  ASSERT_EQ(requests.size(), 1u);
  ExpectRequest(0, 0x140);
  ASSERT_NE(scope.printDlg, nullptr);
  EXPECT_GT(scope.printHeight, 0);

  AnswerPrinterDialog(false);
  // The 7 is set by hand to show that a cancelled set-up drops the record but leaves the page size
  // as it was.
  scope.printWidth = 7;
  scope.PrinterSetup(owner.window);
  EXPECT_EQ(scope.printDlg, nullptr);
  EXPECT_EQ(scope.printWidth, 7);  // kept while there is no record

  AnswerPrinterDialog(true);
  scope.PrintPlot(owner.window);
  ASSERT_EQ(requests.size(), 3u);
  // The cancel left no record, so PrintPlot has to look for the default printer, and the third
  // request carries its flags.
  ExpectRequest(2, 0x540);
  EXPECT_NE(scope.printDlg, nullptr);
  EXPECT_TRUE(boxes.empty());
}

// PrintPlot refuses to work while connected is set, but PrinterSetup still asks for a printer and
// keeps the record.
TEST_F(PrintPlotTest, SetupDoesNotLookAtTheConnection) {
  AnswerPrinterDialog(true);
  scope.connected = 1;
  scope.PrinterSetup(owner.window);
  EXPECT_EQ(requests.size(), 1u);
  EXPECT_NE(scope.printDlg, nullptr);
  scope.connected = 0;
}

}  // namespace
