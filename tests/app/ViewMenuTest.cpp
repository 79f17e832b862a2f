// The View menu and the plot's context menu in the window: the remembered check items, the
// EVM limit dialog, Hold, the window's account of its frames, and the three ways to save.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "AppWindow.h"
#include "ModemSim.h"
#include "foundation/CRegistry.h"
#include "foundation/UtcTime.h"
#include "platform/Dialog.h"

namespace {

using ViewMenu = AppWindowTest;

// Must match the id the limit dialog gives its text field, since GetDlgItem finds the field by
// this number.
constexpr int kLimitEdit = 1034;

// This list and kCheckValues run in parallel: entry k here is stored under name k there. The loops
// below count to 6, so a new item needs an entry in both lists and a new bound.
const int kCheckItems[] = {IDM_VIEW_IDEAL_POINTS, IDM_VIEW_EVM_RING, IDM_VIEW_PERSISTENCE,
                           IDM_VIEW_MEASUREMENTS, IDM_VIEW_TREND,    IDM_VIEW_SQUARE_ASPECT};
const char* const kCheckValues[] = {"ViewIdealPoints",  "ViewEvmRing", "ViewPersistence",
                                    "ViewMeasurements", "ViewTrend",   "ViewSquareAspect"};

// A settings value, or -1 when it cannot be read.
long long StoredDword(const char* name) {
  // Opening the key is inside the try as well, so a key that cannot be opened reads as -1 just
  // like a missing value. The return type is wide enough to hold any 32-bit value besides the -1.
  try {
    CRegistry settings(0, kSettingsKey);
    return settings.GetDword(name);
  } catch (...) {
    return -1;
  }
}

// Binary mode keeps line ends and zero bytes as they are on disk. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// Every check item starts off; each choice is stored at once and read back by the next
// window; Hold is never stored.
TEST_F(ViewMenu, CheckItemsStartOffAndAreRememberedButHoldIsNot) {
  ASSERT_NE(Open(""), nullptr);
  for (int id : kCheckItems) EXPECT_FALSE(Checked(id)) << id;
  EXPECT_FALSE(Checked(IDM_VIEW_HOLD));
  // Opening a window must not write the defaults: -1 here means the value is absent, not that it
  // is stored as 0.
  for (const char* name : kCheckValues) EXPECT_EQ(StoredDword(name), -1) << name;

  // Turns on the even entries and leaves the odd ones alone. The loop below then expects 1 for the
  // even ones and still -1 for the odd ones, so storing one item must not write its neighbours.
  for (int k : {0, 2, 4}) Command(kCheckItems[k]);
  Command(IDM_VIEW_HOLD);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(Checked(kCheckItems[k]), k % 2 == 0) << kCheckValues[k];
    EXPECT_EQ(StoredDword(kCheckValues[k]), k % 2 == 0 ? 1 : -1) << kCheckValues[k];
  }
  EXPECT_TRUE(Checked(IDM_VIEW_HOLD));

  DestroyWindow(window);
  int exitCode = 0;
  plat::test::TakeQuit(&exitCode);
  ASSERT_NE(Open(""), nullptr);
  for (int k = 0; k < 6; ++k) EXPECT_EQ(Checked(kCheckItems[k]), k % 2 == 0) << kCheckValues[k];
  EXPECT_FALSE(Checked(IDM_VIEW_HOLD));
  // The menu's check mark and the view options are separate state, so both are looked at after the
  // second window opens.
  EXPECT_TRUE(MainApp->view.idealPoints);
  EXPECT_FALSE(MainApp->view.hold);

  Command(IDM_VIEW_IDEAL_POINTS);  // off again is stored as 0
  EXPECT_EQ(StoredDword("ViewIdealPoints"), 0);
  EXPECT_FALSE(Checked(IDM_VIEW_IDEAL_POINTS));
}

// A right click in the plot shows the View menu's items with their states; the one chosen
// acts as from the menu bar.
TEST_F(ViewMenu, ARightClickShowsTheViewItemsAsAContextMenu) {
  ASSERT_NE(Open(""), nullptr);
  Command(IDM_VIEW_TREND);
  std::vector<plat::test::PopupMenuCall> calls;
  // The hook plays the user: it records the menu offered and returns the id of the item picked.
  plat::test::SetPopupMenuHook([&](const plat::test::PopupMenuCall& call) {
    calls.push_back(call);
    return static_cast<UINT>(IDM_VIEW_MEASUREMENTS);
  });
  plat::test::RightClickWindow(window, 100, 120);
  // Waits for the effect of the choice and not for the hook's call, so the command has been
  // carried out before the list is examined.
  ASSERT_TRUE(WaitFor([&] { return Checked(IDM_VIEW_MEASUREMENTS); }));
  ASSERT_EQ(calls.size(), 1u);
  std::vector<std::string> shown;
  for (const auto& item : calls[0].items) {
    // Id 0 marks a separator, which has no text and is written as "-". Any other item must read
    // the same as the item with its id in the window's own menu, so the two menus cannot drift
    // apart.
    std::string line = item.id == 0 ? "-" : plat::test::MenuItemText(window, item.id);
    EXPECT_EQ(item.text, line == "-" ? "" : line);
    if (item.checked) line += " checked";
    if (item.grayed) line += " grayed";
    shown.push_back(line);
  }
  // Trend is checked because it was turned on before the click. Measurements is not, although the
  // hook picks it, because the items were recorded before the choice took effect.
  const std::vector<std::string> expected = {
      "&Ideal Points",       "EVM &Ring",
      "&Persistence",        "&Hold",
      "&Measurements",       "&Trend checked",
      "S&quare Aspect",      "&Axis Labels",
      "Pea&k Marker",        "-",
      "Set EVM &Limit ...",  "&Clear Persistence",
      "Reset &Zoom\tHome",   "-",
      "Save Pict&ure ...",   "Save &Frame ...",
      "&Export Samples ...", "-",
      "Open Rec&ording ...",
  };
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(StoredDword("ViewMeasurements"), 1);

  int dismissed = 0;
  // Returning 0 means that nothing was picked. No state changes in that case, so the wait below
  // counts calls of the hook instead.
  plat::test::SetPopupMenuHook([&](const plat::test::PopupMenuCall&) {
    ++dismissed;
    return 0u;
  });
  plat::test::RightClickWindow(window, 10, 10);
  ASSERT_TRUE(WaitFor([&] { return dismissed == 1; }));
  EXPECT_TRUE(Checked(IDM_VIEW_MEASUREMENTS));  // dismissed: nothing changes
}

// The limit is kept in tenths of a dB, so 12.5 is stored as 125. The cases share one stored value
// and depend on their order: after 30 has stored 300, "61" and "abc" must leave 300, and the empty
// text must leave the 125 that came before it.
TEST_F(ViewMenu, TheEvmLimitTakesDbFromZeroToSixtyAndRefusesOtherText) {
  ASSERT_NE(Open(""), nullptr);
  struct Case {
    const char* typed;
    long long stored;
    bool refused;
  };
  const Case cases[] = {
      {"30", 300, false},   {"61", 300, true}, {"abc", 300, true},
      {"12.5", 125, false}, {"", 125, true},   {"0", 0, false},
  };
  std::string firstShown;
  // The handler has to be set before the command, because the dialog has opened and ended by the
  // time Command returns.
  OnDialog([&](HWND dialog) {
    firstShown = plat::test::ControlText(GetDlgItem(dialog, kLimitEdit));
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "EVM Limit");
    plat::test::PressButton(dialog, IDCANCEL);
  });
  Command(IDM_SET_EVM_LIMIT);
  // With nothing stored the limit is 20 dB, held as 200, and Cancel leaves it so.
  EXPECT_EQ(firstShown, "20");
  EXPECT_EQ(MainApp->view.evmLimitTenthsDb, 200u);
  for (const Case& c : cases) {
    // Emptied for each case, so that a message from an earlier refusal is not counted again.
    boxes.clear();
    OnDialog([&](HWND dialog) {
      plat::test::TypeText(GetDlgItem(dialog, kLimitEdit), c.typed);
      plat::test::PressButton(dialog, IDOK);
    });
    Command(IDM_SET_EVM_LIMIT);
    EXPECT_EQ(StoredDword("EvmLimitTenthsDb"), c.stored) << c.typed;
    EXPECT_EQ(MainApp->view.evmLimitTenthsDb, static_cast<std::uint32_t>(c.stored)) << c.typed;
    // A box is compared as its caption, a bar and its text. Refused text must raise exactly one
    // box and accepted text none.
    EXPECT_EQ(BoxTexts(), c.refused ? std::vector<std::string>{"EVM Limit|The EVM limit is a "
                                                               "number of dB from 0 to 60."}
                                    : std::vector<std::string>{})
        << c.typed;
  }
  OnDialog([&](HWND dialog) {
    firstShown = plat::test::ControlText(GetDlgItem(dialog, kLimitEdit));
    plat::test::PressButton(dialog, IDCANCEL);
  });
  Command(IDM_SET_EVM_LIMIT);
  EXPECT_EQ(firstShown, "0");  // the dialog opens with the limit in force
}

// Black pixels of text in the band's first 40 columns.
bool BandShowsTextAtLeft(HWND window) {
  // Only pure black counts as text; a pixel of any other colour is passed over. The Hold test
  // relies on this corner having no black while frames are drawn normally.
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 40; ++x) {
      if (plat::test::WindowPixel(window, x, y) == RGB(0, 0, 0)) return true;
    }
  }
  return false;
}

// While held, fetching and the statistics go on and the picture stays; releasing draws the
// latest frame.
TEST_F(ViewMenu, HoldKeepsThePictureWhileFetchingGoesOn) {
  // The checks below need frames that differ from one another: the EVM has to move, and its
  // minimum and maximum have to part.
  ModemSim sim({"--snr", "20"});
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  EXPECT_FALSE(BandShowsTextAtLeft(window));
  Command(IDM_STATS);
  Command(IDM_VIEW_HOLD);
  EXPECT_TRUE(Checked(IDM_VIEW_HOLD));
  EXPECT_TRUE(BandShowsTextAtLeft(window));
  // The picture is taken after Hold is on, so the text Hold adds to the band is already part of
  // it.
  const std::vector<COLORREF> held = Picture(window);
  const long fetched = MainApp->book.fetched;
  const double evm = Scope().evmDb;
  ASSERT_TRUE(WaitFor([&] { return MainApp->book.fetched >= fetched + 3; }));
  EXPECT_NE(Scope().evmDb, evm);
  EXPECT_NE(Scope().evmMinDb, Scope().evmMaxDb);
  EXPECT_EQ(Picture(window), held);
  // Compares the 2048 sample bytes without the two that follow, so the difference has to lie in
  // the samples themselves.
  EXPECT_NE(std::memcmp(MainApp->book.shown.bytes, MainApp->book.latest.bytes, 2048), 0);

  Command(IDM_VIEW_HOLD);
  EXPECT_FALSE(Checked(IDM_VIEW_HOLD));
  // There is no wait before this: releasing Hold itself must bring in the latest frame, with all
  // 2050 bytes, and not leave it to the next fetch.
  EXPECT_EQ(std::memcmp(MainApp->book.shown.bytes, MainApp->book.latest.bytes, 2050), 0);
  EXPECT_NE(Picture(window), held);
  EXPECT_FALSE(BandShowsTextAtLeft(window));

  Command(IDM_VIEW_HOLD);
  Command(IDM_STOP);  // a stopped window has nothing to hold
  EXPECT_FALSE(Checked(IDM_VIEW_HOLD));
  EXPECT_FALSE(MainApp->view.hold);
}

// The window's account: frames fetched, the time the last fetch took (some time, and no more
// than the test itself has taken), the frame's time.
TEST_F(ViewMenu, TheWindowCountsItsFetchesAndTimesThem) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  // Two clocks are read for two purposes: UTC time bounds the time stamped on the frame, and the
  // steady clock, which is never set back, bounds the length of a fetch.
  const std::int64_t before = UtcNowMs();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunAgainst(sim));
  ASSERT_TRUE(WaitFor([&] { return MainApp->book.fetched >= 4; }));
  const std::chrono::duration<double> running = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(MainApp->book.failed, 0);
  EXPECT_EQ(MainApp->book.repeated, 0);
  EXPECT_GT(MainApp->book.lastFetchS, 0.0);
  EXPECT_LE(MainApp->book.lastFetchS, running.count());
  EXPECT_GE(MainApp->book.shown.timeMs, before);
  EXPECT_LE(MainApp->book.shown.timeMs, UtcNowMs());
  // 1024 samples of two bytes each make 2048, and two more bytes follow them.
  EXPECT_EQ(MainApp->book.shown.length, 2050);
  Command(IDM_STOP);
}

// The persistence map and the trend collect only while their item is on; Clear
// Persistence empties the map.
TEST_F(ViewMenu, PersistenceAndTrendCollectOnlyWhileOn) {
  ModemSim sim;
  ASSERT_NE(Open(""), nullptr);
  ASSERT_TRUE(RunAgainst(sim));
  ASSERT_TRUE(WaitFor([&] { return MainApp->book.fetched >= 3; }));
  // Three frames have arrived by now, so the zeros show that the items are off and not that there
  // was nothing to collect.
  EXPECT_EQ(MainApp->book.density.FrameCount(), 0);
  EXPECT_EQ(MainApp->book.trend.Size(), 0);
  Command(IDM_VIEW_PERSISTENCE);
  Command(IDM_VIEW_TREND);
  ASSERT_TRUE(WaitFor([&] { return MainApp->book.density.FrameCount() >= 2; }));
  EXPECT_GE(MainApp->book.trend.Size(), 1);
  Command(IDM_CLEAR_PERSISTENCE);
  EXPECT_EQ(MainApp->book.density.FrameCount(), 0);
  // The map is already empty here, so a count of zero after two more fetches shows that switching
  // the item off stops the collecting.
  Command(IDM_VIEW_PERSISTENCE);
  const long fetched = MainApp->book.fetched;
  ASSERT_TRUE(WaitFor([&] { return MainApp->book.fetched >= fetched + 2; }));
  EXPECT_EQ(MainApp->book.density.FrameCount(), 0);
  Command(IDM_STOP);
}

// Answers the save dialog with a path in the test's folder, keeping the name suggested.
std::shared_ptr<std::string> AnswerSaveDialog(const std::string& folder, const char* name) {
  // The hook runs long after this function has returned, so it shares ownership of the string. The
  // caller reads the suggestion once the save command has run.
  auto suggested = std::make_shared<std::string>();
  plat::test::SetFileSaveHook([=](plat::OPENFILENAMEA& request) {
    *suggested = request.lpstrFile;
    // The request's buffer serves both ways: it arrives holding the suggested name, which is
    // copied out before the chosen path overwrites it. Returning TRUE stands for a confirmed
    // dialog.
    const std::string path = folder + "/" + name;
    std::snprintf(request.lpstrFile, request.nMaxFile, "%s", path.c_str());
    return TRUE;
  });
  return suggested;
}

TEST_F(ViewMenu, SavePictureFrameAndSamplesOfTheFrameShown) {
  ModemSim sim({"--modulation", "16QAM", "--snr", "20"});
  ASSERT_NE(Open(""), nullptr);
  plat::test::SetFileSaveHook([](plat::OPENFILENAMEA&) { return FALSE; });
  Command(IDM_SAVE_FRAME);  // nothing shown yet
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Save Frame|There is no frame to save yet."});
  boxes.clear();
  ASSERT_TRUE(RunAgainst(sim));
  Command(IDM_VIEW_HOLD);  // the frame shown stays the same while the files are written

  // Each call sets a new hook and returns a new string, so every save is checked against its own
  // suggestion.
  auto suggested = AnswerSaveDialog(dir.path, "picture.png");
  Command(IDM_SAVE_PICTURE);
  // The suggested name carries eight digits, then six, and an extension that depends on what is
  // being saved.
  EXPECT_TRUE(std::regex_match(*suggested, std::regex("savro-[0-9]{8}-[0-9]{6}\\.png")))
      << *suggested;
  const std::string png = ReadAll(dir.path + "/picture.png");
  // These eight bytes are the signature that begins every PNG file.
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");

  suggested = AnswerSaveDialog(dir.path, "frame.bin");
  Command(IDM_SAVE_FRAME);
  EXPECT_TRUE(std::regex_match(*suggested, std::regex("savro-[0-9]{8}-[0-9]{6}\\.bin")));
  const std::string frame = ReadAll(dir.path + "/frame.bin");
  ASSERT_EQ(frame.size(), 2050u);
  EXPECT_EQ(frame, std::string(reinterpret_cast<char*>(MainApp->book.shown.bytes), 2050));
  EXPECT_EQ(frame[2049], 5);  // 16QAM

  suggested = AnswerSaveDialog(dir.path, "samples.csv");
  Command(IDM_EXPORT_SAMPLES);
  EXPECT_TRUE(std::regex_match(*suggested, std::regex("savro-[0-9]{8}-[0-9]{6}\\.csv")));
  const std::string csv = ReadAll(dir.path + "/samples.csv");
  // This comparison holds only while the shown frame stays put between the export and this line,
  // which Hold ensures.
  EXPECT_EQ(csv, SamplesCsv(MainApp->book.shown, MainApp->book.shownFormatCode));
  EXPECT_EQ(csv.substr(0, csv.find('\n')), "index,i,q,ideal_i,ideal_q,error");
  // One header and 1024 sample rows, the last of them ended by a newline too.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1025);
  EXPECT_TRUE(BoxTexts().empty());

  // The folder does not exist, so the write fails. The three saves before raised no box, so the
  // single box expected below belongs to this one.
  AnswerSaveDialog(dir.path + "/missing-folder", "frame.bin");
  Command(IDM_SAVE_FRAME);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Save Frame");
  EXPECT_EQ(boxes[0].text, "Cannot write " + dir.path + "/missing-folder/frame.bin.");
  Command(IDM_STOP);
}

}  // namespace
