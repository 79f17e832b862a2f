// The layer on a scripted clock: window timers tick at their periods, Sleep and SleepPumping
// move the clock on by what they wait, modal loops deliver the ticks in the order they are
// due, and all of it passes on the clock alone, never waiting for the system's.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/Dialog.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "platform/Window.h"
#include "tests/platform/SimulatedTime.h"

namespace {

const DialogItemTemplate kItems[] = {
    {IDCANCEL, "button", "Cancel", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | WS_TABSTOP, 10, 10, 50,
     14},
};
const DialogTemplate kDialog = {WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
                                20,
                                20,
                                80,
                                40,
                                nullptr,
                                8,
                                "MS Sans Serif",
                                kItems,
                                1};

INT_PTR CancelProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) {
    EndDialog(dialog, 0);
    return TRUE;
  }
  return message == WM_INITDIALOG ? TRUE : FALSE;
}

// Each WM_TIMER as (the clock's reading less the start, the timer's identifier).
std::vector<std::pair<long long, WPARAM>>* ticks = nullptr;
long long startMs = 0;

LRESULT TickProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && ticks) {
    ticks->emplace_back(static_cast<long long>(GetTickCount64()) - startMs, wParam);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class LayerClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool registered = [] {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = TickProc;
      wc.lpszClassName = "LayerClockWindow";
      return RegisterClassExA(&wc) != 0;
    }();
    ASSERT_TRUE(registered);
    window = CreateWindowExA(0, "LayerClockWindow", "", 0, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    ticks = &seen;
    startMs = static_cast<long long>(GetTickCount64());
  }
  void TearDown() override {
    ticks = nullptr;
    if (window) DestroyWindow(window);
    plat::test::ClearHooks();
  }

  SimulatedTime simulated;  // made before SetUp reads the start
  HWND window = nullptr;
  std::vector<std::pair<long long, WPARAM>> seen;
};

TEST_F(LayerClockTest, TimersTickAtTheirPeriodsInTheOrderTheyAreDue) {
  EXPECT_EQ(static_cast<long long>(GetTickCount64()), simulated.NowMs());
  SetTimer(window, 1, 300, nullptr);
  SetTimer(window, 2, 500, nullptr);
  SleepPumping(1550);
  const std::vector<std::pair<long long, WPARAM>> expected = {
      {300, 1}, {500, 2}, {600, 1}, {900, 1}, {1000, 2}, {1200, 1}, {1500, 1}, {1500, 2}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(simulated.NowMs() - startMs, 1550) << "the pause is as long as asked, on the clock";
  KillTimer(window, 1);
  KillTimer(window, 2);
}

TEST_F(LayerClockTest, SleepPassesAtOnceAndHandlesNothingAndTicksDoNotPileUp) {
  SetTimer(window, 7, 100, nullptr);
  Sleep(1000);
  EXPECT_EQ(simulated.NowMs() - startMs, 1000);
  EXPECT_TRUE(seen.empty()) << "Sleep handles no message";
  SleepPumping(50);
  // Ten periods went by while asleep: one tick waits, and the next is a period after it.
  const std::vector<std::pair<long long, WPARAM>> expected = {{1000, 7}};
  EXPECT_EQ(seen, expected);
  SleepPumping(100);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].first, 1100);
  KillTimer(window, 7);
}

TEST_F(LayerClockTest, ATimerSetAgainStartsItsPeriodOverAndAKilledOneTicksNoMore) {
  SetTimer(window, 3, 400, nullptr);
  SleepPumping(300);
  SetTimer(window, 3, 400, nullptr);  // set again at 300: next due at 700, not 400
  SleepPumping(500);
  const std::vector<std::pair<long long, WPARAM>> once = {{700, 3}};
  EXPECT_EQ(seen, once);
  Sleep(500);  // a tick is due meanwhile; killing the timer drops it
  KillTimer(window, 3);
  SleepPumping(2000);
  EXPECT_EQ(seen, once);
}

// A pump with a condition ends at the tick that met it; one without ends at its bound.
TEST_F(LayerClockTest, PumpingUntilAConditionMovesOnlyAsFarAsTheTickThatMetIt) {
  SetTimer(window, 4, 250, nullptr);
  EXPECT_TRUE(plat::test::PumpMessages(60000, [&] { return seen.size() == 3; }));
  EXPECT_EQ(simulated.NowMs() - startMs, 750);
  EXPECT_FALSE(plat::test::PumpMessages(100, [] { return false; }));
  EXPECT_EQ(simulated.NowMs() - startMs, 850);
  KillTimer(window, 4);
}

TEST_F(LayerClockTest, AModalDialogsLoopDeliversTheOwnersTicksOnTheClock) {
  SetTimer(window, 5, 1000, nullptr);
  plat::test::SetDialogHook([&](HWND dialog) {
    EXPECT_TRUE(plat::test::PumpMessages(10000, [&] { return seen.size() == 2; }));
    plat::test::PressEscape(dialog);
  });
  RegisterDialogResource("CLOCKTEST", &kDialog);
  EXPECT_EQ(DialogBoxParamA(nullptr, "CLOCKTEST", window, CancelProc, 0), 0);
  const std::vector<std::pair<long long, WPARAM>> expected = {{1000, 5}, {2000, 5}};
  EXPECT_EQ(seen, expected);
  KillTimer(window, 5);
}

TEST(LayerClock, TheSystemsClockComesBackAndGetTickCountFollowsIt) {
  {
    SimulatedTime simulated;
    simulated.clock.Advance(123456);
    EXPECT_EQ(static_cast<long long>(GetTickCount64()), simulated.NowMs());
    EXPECT_EQ(plat::ScriptedLayerClock(), &simulated.clock);
  }
  EXPECT_EQ(plat::ScriptedLayerClock(), nullptr);
  const long long before = plat::SystemClock().NowMs();
  const long long now = static_cast<long long>(GetTickCount64());
  const long long after = plat::SystemClock().NowMs();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

TEST(LayerClock, AScriptedClockNeverGoesBack) {
  plat::ScriptedClock clock(500);
  clock.AdvanceTo(400);
  EXPECT_EQ(clock.NowMs(), 500);
  clock.Advance(-20);
  EXPECT_EQ(clock.NowMs(), 500);
  clock.AdvanceTo(900);
  clock.Advance(100);
  EXPECT_EQ(clock.NowMs(), 1000);
}

}  // namespace
