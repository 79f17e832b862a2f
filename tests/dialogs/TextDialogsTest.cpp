// The Set Caption Text and Select Modem dialogs, driven headless as a person would.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dialogs/CaptionDlgCtl.h"
#include "dialogs/ConfigDlgCtl.h"
#include "dialogs/ControllerDlgProc.h"
#include "tests/app/AppWindow.h"

namespace {

using namespace plat::test;

// One way a user can end a dialog. `takesText` tells whether the typed text must then replace the
// old one or leave it as it was.
struct Ending {
  const char* name;
  std::function<void(HWND dialog)> end;
  bool takesText;
};

// Tests also pick entries by index: entry 0 must stay the OK button and entry 1 Enter, because the
// empty-text and length tests count on both to take the text.
const Ending kEndings[] = {
    {"OK", [](HWND d) { PressButton(d, IDOK); }, true},
    {"Enter", [](HWND d) { PressEnter(d); }, true},
    {"Cancel", [](HWND d) { PressButton(d, IDCANCEL); }, false},
    {"Escape", [](HWND d) { PressEscape(d); }, false},
    {"close box", [](HWND d) { PressCloseBox(d); }, false},
};

// The zeroed buffer makes a failed read come back as an empty string. Titles longer than 255
// characters are cut.
std::string WindowText(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return text;
}

class TextDialogsTest : public AppWindowTest {
 protected:
  // A fatal failure here keeps the test body from running, so no test goes on without a window.
  void SetUp() override {
    AppWindowTest::SetUp();
    ASSERT_NE(Open(""), nullptr);
  }

  // Opens the dialog through `open`, checks its title and opening text, types `typed` and
  // ends it with `ending`.
  void Run(const std::function<void()>& open, int editId, const char* title,
           const std::string& opening, const std::string& typed, const Ending& ending) {
    bool seen = false;
    // Registered before `open` runs, because the dialog is modal: `open` returns only after
    // `ending` has closed it from inside this callback. The captures refer to this call's locals
    // and parameters, so the callback is valid only until Run returns.
    OnDialog([&](HWND dialog) {
      seen = true;
      EXPECT_EQ(WindowText(dialog), title);
      HWND edit = GetDlgItem(dialog, editId);
      EXPECT_EQ(ControlText(edit), opening);
      TypeText(edit, typed.c_str());
      ending.end(dialog);
    });
    open();
    // Without this check a command that opens no dialog would pass, since the checks in the
    // callback would simply not run.
    EXPECT_TRUE(seen) << "no dialog";
  }
};

TEST_F(TextDialogsTest, CaptionTakenOnlyOnOkOrEnter) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    // Set anew each round: OK and Enter leave "new caption" behind, which would spoil the opening
    // text of the next round.
    Scope().SetCaption("old caption");
    Run([&] { Command(IDM_SET_CAPTION); }, 1032, "Set Caption Text", "old caption", "new caption",
        ending);
    EXPECT_STREQ(Scope().caption.buffer, ending.takesText ? "new caption" : "old caption");
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(TextDialogsTest, AddressTakenOnlyOnOkOrEnterAndTheTitleFollows) {
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    Scope().address = "10.0.0.1";
    Run([&] { Command(IDM_SET_ADDRESS); }, 1000, "Select Modem", "10.0.0.1", "modem.local:2121",
        ending);
    const char* address = ending.takesText ? "modem.local:2121" : "10.0.0.1";
    EXPECT_STREQ(Scope().address.buffer, address);
    EXPECT_EQ(Title(), std::string("Savro (") + address + ")");
    EXPECT_FALSE(Grayed(IDM_START));
  }
}

TEST_F(TextDialogsTest, EmptyTextsAreTaken) {
  Scope().SetCaption("caption");
  Run([&] { MainApp->EditCaption(window); }, 1032, "Set Caption Text", "caption", "", kEndings[0]);
  EXPECT_EQ(Scope().caption.length, 0);

  Scope().address = "";
  Run([&] { Command(IDM_SET_ADDRESS); }, 1000, "Select Modem", "", "", kEndings[0]);
  EXPECT_EQ(Scope().address.length, 0);
  // With no address the title loses its parenthesised part and Start is grayed.
  EXPECT_EQ(Title(), "Savro");
  EXPECT_TRUE(Grayed(IDM_START));
}

TEST_F(TextDialogsTest, TextsOf255CharactersOrMoreAreIgnoredButOkStillCloses) {
  // The limit lies between 254, the longest text taken, and 255, the first to leave "before" in
  // place.
  const struct {
    int length;
    bool taken;
  } cases[] = {{1, true}, {254, true}, {255, false}, {256, false}, {1000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string typed(static_cast<size_t>(c.length), 'c');
    CaptionDlgData caption;
    ConfigDlgData address;
    bool closedWithOk = false;
    Run(
        [&] {
          // Run without the application's command, so the result is read from the data object. OK
          // returns true even when the text was ignored, so the return value alone does not tell
          // whether it changed.
          closedWithOk =
              RunTextDialog<CaptionDlgCtl>(GetModuleInstance(), window, "before", caption);
        },
        1032, "Set Caption Text", "before", typed, kEndings[0]);
    EXPECT_TRUE(closedWithOk);
    EXPECT_EQ(std::string(caption.text.buffer), c.taken ? typed : "before");
    Run(
        [&] {
          closedWithOk =
              RunTextDialog<ConfigDlgCtl>(GetModuleInstance(), window, "before", address);
        },
        1000, "Select Modem", "before", typed, kEndings[1]);
    EXPECT_TRUE(closedWithOk);
    EXPECT_EQ(std::string(address.text.buffer), c.taken ? typed : "before");
  }
}

TEST_F(TextDialogsTest, CommandsOfOtherControlsAreNotHandled) {
  CaptionDlgData caption;
  // Messages go straight to the dialog procedure while the dialog is open; FALSE means not
  // handled. IDCANCEL comes last because it closes the dialog and lets RunTextDialog return.
  OnDialog([&](HWND dialog) {
    EXPECT_EQ(ControllerDlgProc(dialog, WM_COMMAND, MAKEWPARAM(1032, EN_CHANGE), 0), FALSE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_COMMAND, MAKEWPARAM(3, BN_CLICKED), 0), FALSE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_NOTIFY, 1032, 0), FALSE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0), TRUE);
  });
  EXPECT_FALSE(RunTextDialog<CaptionDlgCtl>(GetModuleInstance(), window, "kept", caption));
  // The data holds the opening text even after Cancel.
  EXPECT_STREQ(caption.text.buffer, "kept");
}

}  // namespace
