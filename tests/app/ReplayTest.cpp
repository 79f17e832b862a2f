// Replay in the window: a folder of frames shown as if fetched, one per poll period, with the
// modem's commands grayed, real keys to hold, step and jump, and Stop to end it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AppWindow.h"
#include "ModemSim.h"
#include "app/Recording.h"
#include "platform/CommonDialogs.h"
#include "platform/Dialog.h"
#include "tests/platform/SimulatedTime.h"
#include "view/EvmRingView.h"

namespace {

// On the layer's scripted clock: a frame every period of that clock, and a key pressed
// between two frames handled before the next, however slow the machine.
class Replay : public AppWindowTest {
 protected:
  SimulatedTime simulated;
};

// Four different frames, in name order: QPSK, 8PSK, 16QAM and BPSK of model 0.
const char* const kFrames[] = {"rdx-7310-qpsk.bin", "rdx-7310-8psk.bin", "rdx-7310-16qam.bin",
                               "rdx-7310-bpsk.bin"};
const int kModulations[] = {2, 4, 5, 1};

std::string DataFile(const char* name) {
  std::ifstream file(std::string(SAVRO_SOURCE_DIR) + "/tests/data/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string FrameName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06d.bin", k + 1);
  return name;
}

// The recording in a folder of the test's own; the times of the first two frames only.
std::string MakeRecording(const TempDir& dir, bool allTheSame = false) {
  const std::string folder = dir.path + "/rec";
  std::filesystem::create_directory(folder);
  for (int k = 0; k < 4; ++k) {
    std::ofstream(folder + "/" + FrameName(k), std::ios::binary)
        << DataFile(kFrames[allTheSame ? 0 : k]);
  }
  std::ofstream(folder + "/frames.tsv")
      << folder << "/frame-000001.bin\t2026-12-20T22:37:19.123Z\n"
      << folder << "/frame-000002.bin\t2026-12-20T22:37:20.125Z\n";
  return folder;
}

// Picks a file of the folder in the file-open dialog.
void ChooseFile(const std::string& path) {
  plat::test::SetFileOpenHook([=](plat::OPENFILENAMEA& request) {
    std::snprintf(request.lpstrFile, request.nMaxFile, "%s", path.c_str());
    return TRUE;
  });
}

int Position() { return MainApp->recording ? MainApp->recording->position : -2; }
int ShownModulation() { return MainApp->book.shown.bytes[2049]; }

// Black text in the band's right-hand half, where the replay names the frame.
bool BandShowsTextAtRight(HWND window, int width) {
  for (int y = 0; y < 16; ++y) {
    for (int x = width / 2; x < width; ++x) {
      if (plat::test::WindowPixel(window, x, y) == RGB(0, 0, 0)) return true;
    }
  }
  return false;
}

TEST_F(Replay, PlaysTheFolderToItsLastFrameAndHoldsThere) {
  const std::string folder = MakeRecording(dir);
  ASSERT_NE(Open(""), nullptr);
  Scope().address = "10.0.0.9";
  Scope().pollPeriodMs = 30;
  ChooseFile(folder + "/frame-000003.bin");
  Command(IDM_OPEN_RECORDING);
  ASSERT_TRUE(MainApp->Replaying());
  EXPECT_EQ(Title(), "Savro (replay " + folder + ")");
  for (int id : {IDM_START, IDM_SET_ADDRESS, IDM_REFLASH}) EXPECT_TRUE(Grayed(id)) << id;
  EXPECT_FALSE(Grayed(IDM_STOP));
  EXPECT_FALSE(plat::test::ChooseMenuItem(window, IDM_START));

  std::vector<int> seen;
  ASSERT_TRUE(WaitFor([&] {
    if (seen.empty() || seen.back() != Position()) seen.push_back(Position());
    return Checked(IDM_VIEW_HOLD);
  }));
  EXPECT_EQ(seen.back(), 3);
  EXPECT_EQ(ShownModulation(), kModulations[3]);
  EXPECT_EQ(Scope().formatCode, kModulations[3]);
  EXPECT_TRUE(ShowsFrame());
  EXPECT_TRUE(BandShowsTextAtRight(window, Scope().clientWidth));
  EXPECT_EQ(MainApp->book.fetched, 4);
  const long fetched = MainApp->book.fetched;
  ASSERT_TRUE(WaitFor([&] { return MainApp->timerRunning == 1; }));
  EXPECT_EQ(Position(), 3);  // held: no more frames
  EXPECT_EQ(MainApp->book.fetched, fetched);

  Command(IDM_STOP);
  EXPECT_FALSE(MainApp->Replaying());
  EXPECT_EQ(Title(), "Savro (10.0.0.9)");
  EXPECT_STREQ(Scope().address.buffer, "10.0.0.9");
  for (int id : {IDM_START, IDM_SET_ADDRESS, IDM_REFLASH}) EXPECT_FALSE(Grayed(id)) << id;
  EXPECT_TRUE(Grayed(IDM_STOP));
  EXPECT_FALSE(Checked(IDM_VIEW_HOLD));
  EXPECT_EQ(MainApp->timerRunning, 0);
  ASSERT_TRUE(WaitFor([&] { return ShowsBlack(); }));
}

// Space holds and releases; the arrows step; Home and End jump (End holds). Real key events
// in the client area.
TEST_F(Replay, KeysHoldStepAndJump) {
  const std::string folder = MakeRecording(dir);
  ASSERT_NE(Open(""), nullptr);
  Scope().pollPeriodMs = 20;
  MainApp->StartReplay(window, folder);
  ASSERT_TRUE(WaitFor([&] { return Position() == 0; }));
  plat::test::PressWindowKey(window, VK_SPACE);
  ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_HOLD); }));
  const int held = Position();
  ASSERT_LT(held, 3);
  const auto pressed = [&](WPARAM key, int position) {
    plat::test::PressWindowKey(window, key);
    return WaitFor([&] { return Position() == position; });
  };
  EXPECT_TRUE(pressed(VK_END, 3));
  EXPECT_EQ(ShownModulation(), kModulations[3]);
  EXPECT_TRUE(Checked(IDM_VIEW_HOLD));
  EXPECT_TRUE(pressed(VK_HOME, 0));
  EXPECT_EQ(ShownModulation(), kModulations[0]);
  EXPECT_TRUE(pressed(VK_RIGHT, 1));
  EXPECT_TRUE(pressed(VK_RIGHT, 2));
  EXPECT_EQ(ShownModulation(), kModulations[2]);
  EXPECT_TRUE(pressed(VK_LEFT, 1));
  EXPECT_EQ(ShownModulation(), kModulations[1]);
  EXPECT_TRUE(pressed(VK_LEFT, 0));
  EXPECT_TRUE(pressed(VK_LEFT, 0));     // no frame before the first
  EXPECT_TRUE(Checked(IDM_VIEW_HOLD));  // stepping leaves the hold as it was
  plat::test::PressWindowKey(window, VK_SPACE);
  EXPECT_TRUE(WaitFor([&] { return !Checked(IDM_VIEW_HOLD); }));
  EXPECT_TRUE(WaitFor([&] { return Position() == 3 && Checked(IDM_VIEW_HOLD); }));
  Command(IDM_STOP);
}

// Replayed frames are counted as fetched ones: the same bytes again are repeats, and three
// in a row make the feed stale.
TEST_F(Replay, RepeatedFramesOfARecordingMakeTheFeedStale) {
  const std::string folder = MakeRecording(dir, true);
  ASSERT_NE(Open(""), nullptr);
  Scope().pollPeriodMs = 20;
  MainApp->StartReplay(window, folder);
  ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_HOLD); }));
  EXPECT_EQ(MainApp->book.fetched, 4);
  EXPECT_EQ(MainApp->book.repeated, 3);
  EXPECT_TRUE(MainApp->book.Stale());
  Command(IDM_STOP);
}

// --replay at start-up replays from the window's creation on; a folder without frames says so.
TEST_F(Replay, AFolderNamedAtStartUpIsReplayedAndAnEmptyOneRefused) {
  const std::string folder = MakeRecording(dir);
  ReplayFolderAtStart = folder;
  HWND opened = Open("");
  ReplayFolderAtStart.clear();
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(Title(), "Savro (replay " + folder + ")");
  ASSERT_TRUE(WaitFor([&] { return Position() >= 0 && ShowsFrame(); }));
  Command(IDM_STOP);
  EXPECT_EQ(Title(), "Savro");

  ChooseFile(dir.path + "/nothing.bin");
  Command(IDM_OPEN_RECORDING);
  EXPECT_FALSE(MainApp->Replaying());
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Open Recording|There are no frames (*.bin "
                                                 "files) in " +
                                                 dir.path + "."});
}

// Opening a recording while real-time update runs stops it first: the connection closes and
// the frames come from the folder.
TEST_F(Replay, OpeningARecordingStopsRealTimeUpdate) {
  ModemSim sim({"--modulation", "8QAM"});
  const std::string folder = MakeRecording(dir);
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  Scope().pollPeriodMs = 20;
  ChooseFile(folder + "/frame-000001.bin");
  Command(IDM_OPEN_RECORDING);
  EXPECT_EQ(Scope().connected, 0);
  ASSERT_TRUE(MainApp->Replaying());
  ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_HOLD); }));
  EXPECT_EQ(ShownModulation(), kModulations[3]);
  Command(IDM_STOP);
  EXPECT_EQ(Title(), "Savro (" + sim.Address() + ")");
  EXPECT_TRUE(BoxTexts().empty());
}

// Enable Statistics works on replayed frames as on fetched ones.
TEST_F(Replay, StatisticsRunOverReplayedFrames) {
  const std::string folder = MakeRecording(dir);
  ASSERT_NE(Open(""), nullptr);
  Scope().pollPeriodMs = 20;
  MainApp->StartReplay(window, folder);
  ASSERT_TRUE(WaitFor([&] { return Position() == 0; }));
  Command(IDM_STATS);
  EXPECT_TRUE(Checked(IDM_STATS));
  ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_HOLD); }));
  EXPECT_LT(Scope().evmMinDb, Scope().evmMaxDb);
  Command(IDM_STOP);
  EXPECT_FALSE(Checked(IDM_STATS));
}

}  // namespace

namespace {

// Pixels of a colour in a rectangle of the client area.
int CountColour(HWND window, COLORREF colour, const RECT& area) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (plat::test::WindowPixel(window, x, y) == colour) ++count;
    }
  }
  return count;
}

class ReplayViews : public AppWindowTest {
 protected:
  SimulatedTime simulated;
  // Replays the recording and holds at its first frame.
  void OpenHeld(bool allTheSame = false) {
    folder = MakeRecording(dir, allTheSame);
    ASSERT_NE(Open(""), nullptr);
    Scope().pollPeriodMs = 20;
    MainApp->StartReplay(window, folder);
    ASSERT_TRUE(WaitFor([&] { return Position() == 0; }));
    plat::test::PressWindowKey(window, VK_SPACE);
    ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_HOLD); }));
    plat::test::PressWindowKey(window, VK_HOME);
    ASSERT_TRUE(WaitFor([&] { return Position() == 0; }));
  }
  RECT Client() const {
    RECT client{};
    GetClientRect(window, &client);
    return client;
  }
  std::string folder;
};

// Each piece shows in its colour once its item is on, and goes with it; with every item off
// the plot fills the client area under the band as it always has.
TEST_F(ReplayViews, EachPieceShowsWhileItsItemIsOn) {
  OpenHeld();
  struct Piece {
    int id;
    COLORREF colour;
  };
  const Piece pieces[] = {{IDM_VIEW_IDEAL_POINTS, RGB(0, 200, 255)},
                          {IDM_VIEW_EVM_RING, kEvmRingColour}};
  EXPECT_EQ(Scope().xAxisX2, Scope().clientWidth);
  for (const Piece& piece : pieces) {
    EXPECT_EQ(CountColour(window, piece.colour, Client()), 0) << piece.id;
    Command(piece.id);
    EXPECT_GT(CountColour(window, piece.colour, Client()), 20) << piece.id;
    Command(piece.id);
    EXPECT_EQ(CountColour(window, piece.colour, Client()), 0) << piece.id;
  }

  Command(IDM_VIEW_MEASUREMENTS);
  EXPECT_LT(Scope().xAxisX2, Scope().clientWidth - 100);  // the panel takes a column
  const int plotBottom = Scope().xAxisY2;
  Command(IDM_VIEW_TREND);
  EXPECT_LT(Scope().xAxisY2, plotBottom - 40);  // the strip a band below
  Command(IDM_VIEW_MEASUREMENTS);
  Command(IDM_VIEW_TREND);
  Command(IDM_VIEW_SQUARE_ASPECT);
  EXPECT_NEAR(Scope().xAxisX2 - Scope().xAxisX1, Scope().yAxisY2 - Scope().yAxisY1, 1);
  EXPECT_GT(Scope().xAxisX1, 0);  // centred
  Command(IDM_VIEW_SQUARE_ASPECT);
  EXPECT_EQ(Scope().xAxisX1, 0);
  EXPECT_EQ(Scope().xAxisX2, Scope().clientWidth);
  EXPECT_EQ(Scope().plotLayout, nullptr);
  Command(IDM_STOP);
}

// The limit sets the rings: at 60 dB they are points and nearly every marker is outside
// them; at 5 dB they take in nearly every marker. A replayed frame is drawn again at once.
TEST_F(ReplayViews, TheEvmLimitSizesTheRings) {
  OpenHeld();
  Command(IDM_VIEW_EVM_RING);
  const auto outsideWithLimit = [&](const char* typed) {
    OnDialog([=](HWND dialog) {
      plat::test::TypeText(GetDlgItem(dialog, 1034), typed);
      plat::test::PressButton(dialog, IDOK);
    });
    Command(IDM_SET_EVM_LIMIT);
    return CountColour(window, kOutsideRingColour, Client());
  };
  const int strict = outsideWithLimit("60");
  const int loose = outsideWithLimit("5");
  EXPECT_GT(strict, 200);
  EXPECT_LT(loose * 10, strict);
  Command(IDM_STOP);
}

// Three repeated frames in a row dim the plot while the panel is on: its white grid and
// markers go gray. Without the panel the plot stays as it is.
TEST_F(ReplayViews, AStaleFeedDimsThePlotWhileThePanelIsOn) {
  OpenHeld(true);
  const RECT plotArea{1, Scope().yAxisY1 + 1, Scope().xAxisX2 - 1, Scope().xAxisY2 - 1};
  EXPECT_GT(CountColour(window, RGB(255, 255, 255), plotArea), 100);
  for (int k = 1; k <= 3; ++k) {
    plat::test::PressWindowKey(window, VK_RIGHT);
    ASSERT_TRUE(WaitFor([&] { return Position() == k; }));
  }
  ASSERT_TRUE(MainApp->book.Stale());
  EXPECT_GT(CountColour(window, RGB(255, 255, 255), plotArea), 100);
  Command(IDM_VIEW_MEASUREMENTS);
  const RECT narrower{1, Scope().yAxisY1 + 1, Scope().xAxisX2 - 1, Scope().xAxisY2 - 1};
  EXPECT_EQ(CountColour(window, RGB(255, 255, 255), narrower), 0);
  const COLORREF dimmedWhite =
      plat::test::WindowPixel(window, Scope().xAxisX1, Scope().yAxisY2 - 2);
  EXPECT_EQ(GetRValue(dimmedWhite), GetGValue(dimmedWhite));
  EXPECT_NEAR(GetRValue(dimmedWhite), 128, 32);  // the left frame line, white no more
  EXPECT_GT(CountColour(window, dimmedWhite, narrower), 100);
  Command(IDM_STOP);
}

}  // namespace
