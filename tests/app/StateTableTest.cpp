// The main window's states and failures as a user sees them: the menu items, whether the
// polling timer runs, the boxes shown and the picture, driven through the window's messages
// against the simulated modem.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AppWindow.h"
#include "ModemSim.h"
#include "platform/Internet.h"
#include "tests/link/RefusingPort.h"
#include "tests/platform/SimulatedTime.h"

namespace {

using StateTable = AppWindowTest;

constexpr WindowState kCreatedWithoutAddress{0, 0, true, true, false};
constexpr WindowState kCreatedWithAddress{0, 0, false, true, false};
constexpr WindowState kRunning{1, 1, true, false, false};
constexpr WindowState kConnectedWithoutTimer{1, 0, true, false, false};
constexpr WindowState kStopped{0, 0, false, true, false};

// A loopback port that refuses connections, held for the whole run of the test program.
const RefusingPort refusing;
const std::string kUnreachable = refusing.Address();

TEST_F(StateTable, CreatedWithoutAnAddress) {
  ASSERT_NE(Open(""), nullptr);
  ExpectState(kCreatedWithoutAddress);
  EXPECT_EQ(Title(), "Savro");
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(ShowsBlack());
  RECT client{};
  GetClientRect(window, &client);
  EXPECT_EQ(Scope().clientWidth, client.right - client.left);
  EXPECT_EQ(Scope().clientHeight, client.bottom - client.top);
}

// The automatic start of -a fails to connect: its box, and the window opens normally.
TEST_F(StateTable, CreatedWithAnAddressItCannotReach) {
  const std::string address = kUnreachable;
  ASSERT_NE(Open(("-a" + address).c_str()), nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Start Real Time Update");
  EXPECT_EQ(boxes[0].text, "Unable to Connect to the ftp server.");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0].owner, window);
  EXPECT_TRUE(IsWindow(window));
  ExpectState(kCreatedWithAddress);
  EXPECT_EQ(Title(), "Savro (" + address + ")");
}

// On the layer's scripted clock: the start pauses one poll period between its two fetches,
// and the first tick, which draws, comes one period after the start.
TEST_F(StateTable, TheAutomaticStartRunsAndTheFirstTickDraws) {
  ModemSim sim;
  ASSERT_FALSE(sim.Address().empty());
  SimulatedTime simulated;
  const std::int64_t start = simulated.NowMs();
  ASSERT_NE(Open(("-a" + sim.Address()).c_str()), nullptr);
  EXPECT_EQ(simulated.NowMs() - start, Scope().pollPeriodMs) << "the start's pause";
  ExpectState(kRunning);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Title(), "Savro (" + sim.Address() + ")");
  EXPECT_FALSE(ShowsFrame());  // the two fetches of the start are not drawn
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(); }));
  EXPECT_EQ(simulated.NowMs() - start, 2 * Scope().pollPeriodMs) << "the first tick";
  EXPECT_EQ(Scope().hasPlot, 1);
  EXPECT_EQ(Scope().formatCode, 2);  // RDX-7310, QPSK
  EXPECT_NEAR(Scope().evmDb, 30.0, 3.0);
  ExpectState(kRunning);
}

// Start while running makes no second connection and no second timer; the two commands
// that are refused while running say so and change nothing.
TEST_F(StateTable, WhileRunningStartDoesNothingAndAddressAndReflashAreRefused) {
  ModemSim sim;
  ASSERT_NE(Open(("-a" + sim.Address()).c_str()), nullptr);
  const HINTERNET connection = Scope().hConnection;
  int dialogs = 0;
  OnDialog([&](HWND dialog) {
    ++dialogs;
    plat::test::PressEscape(dialog);
  });
  Command(IDM_START);
  EXPECT_EQ(Scope().hConnection, connection);
  Command(IDM_SET_ADDRESS);
  Command(IDM_REFLASH);
  EXPECT_EQ(dialogs, 0);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(BoxTexts()[0],
            "IP Address Config|Cannot modify IP address while real-time update is running.");
  EXPECT_EQ(BoxTexts()[1], "Modem reFLASH|Cannot reFLASH while real-time update is running.");
  for (const auto& box : boxes) EXPECT_EQ(box.type, MB_ICONINFORMATION);
  ExpectState(kRunning);
}

TEST_F(StateTable, StopErasesThePlotAndItStaysBlack) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  Scope().address = sim.Address().c_str();
  StartFromMenu();
  ExpectState(kRunning);
  ASSERT_TRUE(WaitFor([&] { return ShowsFrame(); }));
  Command(IDM_STATS);
  Command(IDM_STOP);
  ExpectState(kStopped);
  EXPECT_EQ(Scope().statsEnabled, 0);
  EXPECT_EQ(Scope().hConnection, kNoHandle);
  EXPECT_TRUE(boxes.empty());
  ASSERT_TRUE(WaitFor([&] { return ShowsBlack(); }, 3000));
  // Several poll periods later nothing has drawn again.
  EXPECT_FALSE(WaitFor([&] { return ShowsFrame(); }, 500));
  EXPECT_TRUE(ShowsBlack());
}

// The modem ends its session in the middle of a frame: the tick takes the connection as lost.
TEST_F(StateTable, ALostConnectionStopsWithItsMessageAndErases) {
  ModemSim sim({"--drop-after", "6"});
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_STATS);
  EXPECT_TRUE(Checked(IDM_STATS));
  ASSERT_TRUE(WaitFor([&] { return !boxes.empty(); }));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BoxTexts()[0], "Savro|Lost ftp connection to the modem.");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
  ExpectState(kStopped);
  EXPECT_EQ(Scope().statsEnabled, 0);
  EXPECT_EQ(Scope().hConnection, kNoHandle);
  EXPECT_TRUE(WaitFor([&] { return ShowsBlack(); }, 3000));
}

// A fetch of the start fails (a short frame first, or the session ending at the second):
// nothing is shown, the connection stays open without a timer, and Stop leaves that state.
class FetchFailsDuringStart : public AppWindowTest,
                              public testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(FetchFailsDuringStart, LeavesConnectedWithoutTimerUntilStop) {
  ModemSim sim(GetParam());
  ASSERT_NE(Open(""), nullptr);
  Scope().address = sim.Address().c_str();
  StartFromMenu();
  ExpectState(kConnectedWithoutTimer);
  EXPECT_TRUE(boxes.empty());
  EXPECT_FALSE(WaitFor([&] { return ShowsFrame() || !boxes.empty(); }, 500));
  Command(IDM_STOP);
  ExpectState(kStopped);
  EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(ShortFrameOrDrop, FetchFailsDuringStart,
                         testing::Values(std::vector<std::string>{"--frame-bytes", "1000"},
                                         std::vector<std::string>{"--drop-after", "1"}));

TEST_F(StateTable, StartWithAnUnreachableModemKeepsTheWindowAsItWas) {
  ASSERT_NE(Open(""), nullptr);
  const std::string address = kUnreachable;
  Scope().address = address.c_str();
  EnableMenuItem(GetMenu(window), IDM_START, MF_ENABLED);
  Command(IDM_START);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{
                            "Start Real Time Update|Unable to Connect to the ftp server."});
  EXPECT_TRUE(IsWindow(window));
  ExpectState(kCreatedWithAddress);
}

// The scope cannot open its internet session (every handle is taken): it closes the window
// during its own creation, which saves the size and is refused without a message.
TEST_F(StateTable, NoInternetSessionClosesTheWindowDuringCreation) {
  std::vector<HINTERNET> taken;
  for (int k = 0; k < 1000; ++k) {
    const HINTERNET session = InternetOpenA("test", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == kNoHandle) break;
    taken.push_back(session);
  }
  HWND made = Open("");
  for (HINTERNET session : taken) InternetCloseHandle(session);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(MainApp, nullptr);
  EXPECT_TRUE(boxes.empty());
  int exitCode = 0;
  EXPECT_FALSE(plat::test::TakeQuit(&exitCode));  // start-up's box is still to be shown
  EXPECT_NE(dir.path, "");
  std::ifstream settings(registryPath);
  std::string text((std::istreambuf_iterator<char>(settings)), {});
  EXPECT_NE(text.find("\"DefaultWindowWidth\"=dword:"), std::string::npos) << text;
}

}  // namespace
