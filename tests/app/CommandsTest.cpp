// The menu commands of the main window: Help, About, statistics, the address and caption
// dialogs, Print's cursor, Exit and the close box with the window size they save.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "AppWindow.h"
#include "ModemSim.h"
#include "app/AboutBox.h"
#include "app/Startup.h"
#include "foundation/CRegistry.h"
#include "platform/Dialog.h"

namespace {

using Commands = AppWindowTest;

constexpr int kAddressEdit = 1000;
constexpr int kCaptionEdit = 1032;

TEST_F(Commands, HelpShowsTheSevenLinesExactly) {
  ASSERT_NE(Open(""), nullptr);
  Command(IDM_HELP);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].owner, window);
  EXPECT_EQ(boxes[0].caption, "Savro Help");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0].text,
            "Use \"File->Set Modem Address...\" to set the modem's\n"
            "IP Address.  Then use \"File->Start Real Time Update\"\n"
            "to display the IQ monitor.\n"
            "\n"
            "You can also automatically start the monitor by creating\n"
            "a shortcut and specifying the IP Address using the \"-a\"\n"
            "option.  Syntax would be \"savro.exe -a192.168.1.1\".");
}

enum class CloseBy { kOkButton, kEnter, kEscape };

class AboutBoxTest : public AppWindowTest, public testing::WithParamInterface<CloseBy> {};

// The box opens centred over the main window and each of the three ways closes it.
TEST_P(AboutBoxTest, OpensCentredOverTheMainWindowAndCloses) {
  ASSERT_NE(Open("", 700, 520), nullptr);
  const int windowsBefore = plat::test::LiveWindowCount();
  RECT owner{};
  RECT box{};
  std::string okText;
  int shown = 0;
  OnDialog([&](HWND dialog) {
    ++shown;
    GetWindowRect(window, &owner);
    GetWindowRect(dialog, &box);
    okText = plat::test::ControlText(GetDlgItem(dialog, IDOK));
    if (GetParam() == CloseBy::kOkButton) plat::test::PressButton(dialog, IDOK);
    if (GetParam() == CloseBy::kEnter) plat::test::PressEnter(dialog);
    if (GetParam() == CloseBy::kEscape) plat::test::PressEscape(dialog);
  });
  Command(IDM_ABOUT);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(okText, "OK");
  const int width = box.right - box.left;
  const int height = box.bottom - box.top;
  EXPECT_GT(width, 0);
  EXPECT_EQ(box.left, owner.left + ((owner.right - owner.left) - width) / 2);
  EXPECT_EQ(box.top, owner.top + ((owner.bottom - owner.top) - height) / 2);
  EXPECT_EQ(plat::test::LiveWindowCount(), windowsBefore);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(OkEnterEscape, AboutBoxTest,
                         testing::Values(CloseBy::kOkButton, CloseBy::kEnter, CloseBy::kEscape));

// Without a parent the reference is the desktop.
TEST_F(Commands, CenterDialogWithoutAParentCentresOnTheDesktop) {
  ASSERT_NE(Open(""), nullptr);
  SetWindowPos(window, nullptr, 3, 5, 0, 0, SWP_NOSIZE);
  CenterDialog(window);
  RECT desktop{};
  RECT own{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  EXPECT_EQ(own.left, desktop.left + ((desktop.right - desktop.left) - width) / 2);
  EXPECT_EQ(own.top, desktop.top + ((desktop.bottom - desktop.top) - height) / 2);
}

TEST_F(Commands, StatisticsNeedAConnectionToBeEnabled) {
  ASSERT_NE(Open(""), nullptr);
  Command(IDM_STATS);
  EXPECT_FALSE(Checked(IDM_STATS));
  EXPECT_EQ(MainApp->statsChecked, 0);
  EXPECT_EQ(Scope().statsEnabled, 0);
}

// Enabling seeds the minimum, maximum and mean with the latest EVM; later frames widen the
// range; unchecking stops the collection; after Stop and a new start enabling reseeds.
TEST_F(Commands, StatisticsToggleAndReseed) {
  ModemSim sim({"--snr", "25"});
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_STATS);
  EXPECT_TRUE(Checked(IDM_STATS));
  EXPECT_EQ(MainApp->statsChecked, 1);
  EXPECT_EQ(Scope().statsEnabled, 1);
  const double seeded = Scope().evmDb;
  EXPECT_EQ(Scope().evmMinDb, seeded);
  EXPECT_EQ(Scope().evmMaxDb, seeded);
  EXPECT_EQ(Scope().evmAvgDb, seeded);
  ASSERT_TRUE(WaitFor([&] { return Scope().evmDb != seeded; }));
  EXPECT_LE(Scope().evmMinDb, Scope().evmDb);
  EXPECT_GE(Scope().evmMaxDb, Scope().evmDb);
  EXPECT_LT(Scope().evmMinDb, Scope().evmMaxDb);

  Command(IDM_STATS);
  EXPECT_FALSE(Checked(IDM_STATS));
  EXPECT_EQ(Scope().statsEnabled, 0);

  Command(IDM_STATS);
  Command(IDM_STOP);
  EXPECT_FALSE(Checked(IDM_STATS));
  StartFromMenu();
  Command(IDM_STATS);
  EXPECT_TRUE(Checked(IDM_STATS));
  EXPECT_EQ(Scope().evmMinDb, Scope().evmDb);
  EXPECT_EQ(Scope().evmMaxDb, Scope().evmDb);
  EXPECT_EQ(Scope().evmAvgDb, Scope().evmDb);
  Command(IDM_STOP);
}

// After a menu was opened with Alt and closed again, the letters of the menu's mnemonics
// typed over the plot run nothing: "f" then "x" does not exit, "e" does not touch statistics.
TEST_F(Commands, PlainLettersOverThePlotRunNoCommand) {
  ModemSim sim({"--snr", "25"});
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_STATS);
  using namespace plat::test;
  ASSERT_TRUE(PumpMessages(5000, [this] { return WindowActive(window); }));
  PressKey(window, 'F', kAltKey);
  PressKey(window, VK_ESCAPE);
  PressKey(window, VK_ESCAPE);
  ClickAt(window, 50, 50);
  for (UINT letter : {'F', 'X'}) PressKey(window, letter);
  PumpMessages(50);
  EXPECT_TRUE(IsWindow(window));
  EXPECT_FALSE(TakeQuit(nullptr));
  PressKey(window, 'E');
  PumpMessages(50);
  EXPECT_FALSE(MenuOpen(window));
  EXPECT_TRUE(Checked(IDM_STATS));
  EXPECT_EQ(Scope().statsEnabled, 1);
  EXPECT_TRUE(boxes.empty());
  Command(IDM_STOP);
}

// A stored size of 0, 1 or 0xFFFFFFFF gives a window whose menu bar and title band fit, and
// that size, not the stored one, is saved at exit.
TEST_F(Commands, AStoredSizeOutOfBoundsGivesAWindowThatCanBeUsed) {
  for (const char* stored : {"00000000", "00000001", "ffffffff"}) {
    SCOPED_TRACE(stored);
    std::ofstream(registryPath) << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
                                << "\"DefaultWindowWidth\"=dword:" << stored << "\n"
                                << "\"DefaultWindowHeight\"=dword:" << stored << "\n";
    int width = 0, height = 0;
    ReadWindowSize(&width, &height);
    ASSERT_NE(Open("", width, height), nullptr);
    plat::test::PumpMessages(20);
    RECT outer{}, client{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    EXPECT_TRUE(plat::test::MenuBarFits(window));
    EXPECT_GE(client.bottom, 15);  // the title band: one line of the default font
    DestroyWindow(window);
    plat::test::TakeQuit(nullptr);
    CRegistry settings(0, kSettingsKey);
    EXPECT_EQ(settings.GetDword(kWindowWidthValue), static_cast<DWORD>(outer.right - outer.left));
    EXPECT_EQ(settings.GetDword(kWindowHeightValue), static_cast<DWORD>(outer.bottom - outer.top));
    EXPECT_GT(outer.right - outer.left, 40);
    EXPECT_LT(outer.right - outer.left, 0x100000);
  }
}

// Types text into the address dialog and presses OK, or cancels it.
void AnswerAddressDialog(const char* text, bool ok) {
  AppWindowTest::OnDialog([=](HWND dialog) {
    plat::test::TypeText(GetDlgItem(dialog, kAddressEdit), text);
    plat::test::PressButton(dialog, ok ? IDOK : IDCANCEL);
  });
}

TEST_F(Commands, SetModemAddressNamesTheWindowAndEnablesStart) {
  ASSERT_NE(Open(""), nullptr);
  AnswerAddressDialog("10.0.0.5", true);
  Command(IDM_SET_ADDRESS);
  EXPECT_STREQ(Scope().address.buffer, "10.0.0.5");
  EXPECT_EQ(Title(), "Savro (10.0.0.5)");
  EXPECT_FALSE(Grayed(IDM_START));
}

TEST_F(Commands, SetModemAddressCancelledStillRebuildsTitleAndStart) {
  ASSERT_NE(Open(""), nullptr);
  Scope().address = "10.0.0.7";
  SetWindowTextA(window, "something else");
  AnswerAddressDialog("10.9.9.9", false);
  Command(IDM_SET_ADDRESS);
  EXPECT_STREQ(Scope().address.buffer, "10.0.0.7");
  EXPECT_EQ(Title(), "Savro (10.0.0.7)");
  EXPECT_FALSE(Grayed(IDM_START));
}

// An empty address leaves "Savro" and Start as it was, grayed or enabled.
TEST_F(Commands, SetModemAddressEmptyLeavesStartAsItWas) {
  ASSERT_NE(Open(""), nullptr);
  for (bool startGrayed : {true, false}) {
    EnableMenuItem(GetMenu(window), IDM_START, startGrayed ? MF_GRAYED : MF_ENABLED);
    Scope().address = "10.0.0.7";
    AnswerAddressDialog("", true);
    Command(IDM_SET_ADDRESS);
    EXPECT_EQ(Scope().address.length, 0);
    EXPECT_EQ(Title(), "Savro");
    EXPECT_EQ(Grayed(IDM_START), startGrayed);
  }
}

// The caption is taken by the dialog and drawn at the bottom by the next tick.
TEST_F(Commands, SetCaptionIsDrawnByTheNextFrame) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  Scope().address = sim.Address().c_str();
  OnDialog([](HWND dialog) {
    plat::test::TypeText(GetDlgItem(dialog, kCaptionEdit), "Bench 3");
    plat::test::PressButton(dialog, IDOK);
  });
  Command(IDM_SET_CAPTION);
  EXPECT_STREQ(Scope().caption.buffer, "Bench 3");
  StartFromMenu();
  const auto captionShown = [&] {
    const int y = Scope().clientHeight - 8;
    for (int x = 0; x < Scope().clientWidth; ++x) {
      if (plat::test::WindowPixel(window, x, y) == RGB(0, 200, 0)) return true;
    }
    return false;
  };
  EXPECT_TRUE(WaitFor(captionShown));
  Command(IDM_STOP);
}

// Print shows the wait cursor while it works and the arrow afterwards.
TEST_F(Commands, PrintShowsTheWaitCursorWhileItRuns) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_STOP);
  std::string during;
  plat::test::SetPrintDlgHook([&](plat::PRINTDLGA&) {
    during = plat::test::CurrentCursorName();
    return FALSE;
  });
  Command(IDM_PRINT);
  EXPECT_EQ(during, "IDC_WAIT");
  EXPECT_STREQ(plat::test::CurrentCursorName(), "IDC_ARROW");
}

std::uint32_t StoredDword(const char* name) {
  CRegistry settings(0, kSettingsKey);
  return settings.GetDword(name);
}

// The message loop's end: the exit code of the pending quit request, -1 when there is none.
int TakeQuit() {
  int exitCode = -1;
  return plat::test::TakeQuit(&exitCode) ? exitCode : -1;
}

// Exit and the close box (while running) destroy the window, which saves its outer size and
// ends the loop with exit code 0; the stored size is the one the next start uses.
class CloseTest : public AppWindowTest, public testing::WithParamInterface<bool> {};

TEST_P(CloseTest, SavesTheOuterSizeAndQuitsWithZero) {
  const bool running = GetParam();
  ModemSim sim;
  ASSERT_NE(Open("", 713, 517), nullptr);
  RECT outer{};
  GetWindowRect(window, &outer);
  if (running) {
    Scope().address = sim.Address().c_str();
    StartFromMenu();
    ASSERT_EQ(MainApp->timerRunning, 1);
    plat::test::PressCloseBox(window);
  } else {
    Command(IDM_EXIT);
  }
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(MainApp, nullptr);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(TakeQuit(), 0);
  EXPECT_EQ(StoredDword(kWindowWidthValue), static_cast<std::uint32_t>(outer.right - outer.left));
  EXPECT_EQ(StoredDword(kWindowHeightValue), static_cast<std::uint32_t>(outer.bottom - outer.top));
  EXPECT_EQ(outer.right - outer.left, 713);
  EXPECT_EQ(outer.bottom - outer.top, 517);

  int width = 0;
  int height = 0;
  ReadWindowSize(&width, &height);
  ASSERT_NE(Open("", width, height), nullptr);
  GetWindowRect(window, &outer);
  EXPECT_EQ(outer.right - outer.left, 713);
  EXPECT_EQ(outer.bottom - outer.top, 517);
}

INSTANTIATE_TEST_SUITE_P(ExitOrCloseBoxWhileRunning, CloseTest, testing::Bool());

TEST_F(Commands, ASizeThatCannotBeSavedIsIgnored) {
  ASSERT_NE(Open(""), nullptr);
  const std::string unwritable = dir.path + "/no/such/folder/Savro.reg";
  setenv("SAVRO_REGISTRY", unwritable.c_str(), 1);
  Command(IDM_EXIT);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(TakeQuit(), 0);
}

// A resize erases the picture; the plot returns only with the next tick.
TEST_F(Commands, AResizeLeavesPlainBlackUntilTheNextTick) {
  ModemSim sim;
  ASSERT_NE(Open("", 640, 480), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  // The next tick sets the timer with this period, so the one after it is far away.
  Scope().pollPeriodMs = 600000;
  const double before = Scope().evmDb;
  ASSERT_TRUE(WaitFor([&] { return Scope().evmDb != before; }));
  SetWindowPos(window, nullptr, 0, 0, 560, 420, SWP_NOZORDER);
  EXPECT_TRUE(WaitFor([&] { return ShowsBlack(); }, 3000));
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(Scope().clientWidth, client.right - client.left);
  EXPECT_EQ(Scope().clientHeight, client.bottom - client.top);
  Command(IDM_STOP);
}

}  // namespace
