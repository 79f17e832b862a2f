#pragma once
// A fixture for the reFLASH dialog against the simulated modem: the main window and its CApp,
// a modem on an ephemeral loopback port, and a watcher that samples the dialog while its
// modal loop runs (the status line and the progress bar as they change), acts on what it
// sees, and tells whether the dialog stayed open once its test hook had returned. The layer
// runs on a scripted clock unless realTime is set before SetUp: the two seconds between
// polls, and the watcher's ticks within them, pass as soon as nothing else is to be done, in
// the order they are due. A test that waits for a window manager needs the real clock.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/ReflashDlgCtl.h"
#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "tests/app/AppWindow.h"
#include "tests/app/ModemSim.h"
#include "tests/platform/SimulatedTime.h"

struct DialogWatcher {
  void Tick();

  HWND dialog = nullptr;
  bool hookDone = false;
  bool stayedOpen = false;
  std::vector<std::string> statuses;  // each text of the status line once, in order
  std::vector<long long> seenAtMs;    // when each was first seen, on the layer's clock
  std::vector<long long> positions;   // the progress bar's positions, in order
  std::vector<RECT> templateRects;    // the template's controls when OK was pressed
  bool barMisplaced = false;
  std::function<void(HWND dialog, const std::string& status)> onStatus;
};

struct ReflashRun {
  std::string openingFile;
  std::string openingTarget;
  long long openingSelection = 0;
  bool droppedDown = false;
  long long targetCount = 0;
  std::string finalStatus;
  bool stayedOpen = false;
  std::vector<std::string> statuses;
  std::vector<long long> seenAtMs;
  std::vector<long long> positions;
  long long okTookMs = 0;  // on the layer's clock, from OK pressed to its return
};

class ReflashFixture : public AppWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the modem with these options and its uploads in a folder of the test's own, and
  // points the scope at it.
  void StartModem(const std::vector<std::string>& options);
  // What the modem holds for a target, and the names of the files it took.
  std::string Uploaded(const std::string& target) const;
  std::vector<std::string> Uploads() const;
  // Opens the dialog with the ReFLASH command, lets `choose` fill it in, presses OK when
  // `pressOk` is set, and closes it with Cancel if it stayed open.
  ReflashRun Run(const std::function<void(HWND dialog)>& choose, bool pressOk = true);
  void WriteSettings(const std::string& values);
  std::string SettingsText() const;
  // The value lines of the settings file, such as "\"ImageType\"=dword:00000001".
  bool SettingsHave(const std::string& line) const;
  static std::string Bytes(size_t count, unsigned seed);
  // Sockets and files of this test's folder open in this process.
  int OpenHandles() const;

  // Run closes the list dropped down at opening before `choose` acts, unless told not to.
  bool closeListFirst = true;
  bool realTime = false;
  std::unique_ptr<SimulatedTime> simulated;
  std::string uploadDir = dir.path + "/modem";
  std::unique_ptr<ModemSim> modem;
  DialogWatcher watcher;
  HWND watchWindow = nullptr;
};

// Choosing as a person would.
void ChooseFile(HWND dialog, const std::string& path);
void ChooseTarget(HWND dialog, int index);
void TypeTarget(HWND dialog, const char* name);
