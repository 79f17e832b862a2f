/*
 * Opens the reFLASH dialog through the main window's command, plays the user in it and records
 * what the dialog shows meanwhile. Run installs a hook that reads the opening state, lets the test
 * fill in the controls and presses OK, while a timer on a hidden helper window calls
 * DialogWatcher::Tick to sample the same dialog. The two share the watcher: a non-null dialog
 * handle turns sampling on, and hookDone turns the next tick into the one that cancels a dialog
 * still open. SetUp must come before Run, and StartModem before a Run that is to reach the modem.
 */
#include "tests/dialogs/ReflashFixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "platform/Dialog.h"
#include "platform/Resources.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using namespace plat::test;

constexpr UINT_PTR kWatchTimer = 1;
constexpr UINT kWatchPeriodMs = 20;
// A window procedure is a plain function and has no way to the fixture, so the watcher is reached
// through this pointer. It is set from SetUp to TearDown and null otherwise.
DialogWatcher* activeWatcher = nullptr;

LRESULT WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && activeWatcher) activeWatcher->Tick();
  return DefWindowProcA(window, message, wParam, lParam);
}

// Edges that only touch do not count: a right edge of 10 against a left edge of 10 fails 10 < 10.
bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// TemplateRects walks this array in order, so equal indexes in two of its results mean the same
// control.
const int kTemplateIds[] = {IDOK, IDCANCEL, 1026, 1027, 1029, 1030};

std::vector<RECT> TemplateRects(HWND dialog) {
  std::vector<RECT> rects;
  for (int id : kTemplateIds) rects.push_back(ControlRect(GetDlgItem(dialog, id)));
  return rects;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// While the hook runs, samples the dialog; once the hook has returned, the dialog's modal
// loop going on means the dialog stayed open: it is closed with Cancel.
void DialogWatcher::Tick() {
  if (!dialog) return;
  if (hookDone) {
    stayedOpen = true;
    HWND open = dialog;
    // Cleared before the button is pressed, so a tick that arrives while Cancel is handled returns
    // at once and does not press it again.
    dialog = nullptr;
    PressButton(open, IDCANCEL);
    return;
  }
  const std::string status = ControlText(GetDlgItem(dialog, ReflashDlgCtl::kStatusLineId));
  if (HWND bar = GetDlgItem(dialog, ReflashDlgCtl::kProgressBarId)) {
    const long long position = SendMessageA(bar, PBM_GETPOS, 0, 0);
    // Only changes are kept: samples of 0, 0, 40, 40 leave {0, 40}.
    if (positions.empty() || positions.back() != position) positions.push_back(position);
    RECT client{};
    GetClientRect(dialog, &client);
    const RECT place = ControlRect(bar);
    const std::vector<RECT> now = TemplateRects(dialog);
    for (size_t k = 0; k < now.size(); ++k) {
      // The bar must cover none of the template's controls, and none of them may have moved since
      // Run noted their places just before OK.
      if (Overlap(place, now[k]) ||
          (k < templateRects.size() && !SameRect(now[k], templateRects[k]))) {
        barMisplaced = true;
      }
    }
    if (place.left < client.left || place.right > client.right || place.bottom > client.bottom) {
      barMisplaced = true;
    }
  }
  // Only repeats in a row are dropped; a text that returns later is listed again. Text and time
  // are added together, so seenAtMs[k] belongs to statuses[k]. onStatus comes last because it may
  // close the dialog.
  if (statuses.empty() || statuses.back() != status) {
    statuses.push_back(status);
    seenAtMs.push_back(static_cast<long long>(GetTickCount64()));
    if (onStatus) onStatus(dialog, status);
  }
}

void ReflashFixture::SetUp() {
  // The clock is replaced before the base class opens its window and given back last in TearDown,
  // so windows and timers live wholly on one clock.
  if (!realTime) simulated = std::make_unique<SimulatedTime>();
  AppWindowTest::SetUp();
  ASSERT_NE(Open(""), nullptr);
  watchWindow = MakeTestWindow("SavroTestWatcher", WatchProc, WS_POPUP);
  ASSERT_NE(watchWindow, nullptr);
  activeWatcher = &watcher;
  SetTimer(watchWindow, kWatchTimer, kWatchPeriodMs, nullptr);
}

void ReflashFixture::TearDown() {
  if (watchWindow) {
    // The timer and its window go first, so no tick can reach the watcher during the rest of the
    // teardown.
    KillTimer(watchWindow, kWatchTimer);
    DestroyWindow(watchWindow);
  }
  activeWatcher = nullptr;
  modem.reset();
  AppWindowTest::TearDown();
  simulated.reset();
}

void ReflashFixture::StartModem(const std::vector<std::string>& options) {
  std::filesystem::create_directory(uploadDir);
  std::vector<std::string> all = {"--upload-dir", uploadDir};
  all.insert(all.end(), options.begin(), options.end());
  modem = std::make_unique<ModemSim>(all);
  ASSERT_FALSE(modem->Address().empty()) << "the simulated modem did not start";
  Scope().address = modem->Address().c_str();
}

// A target the modem does not hold reads as an empty string, the same as an empty upload; Uploads
// tells the two apart.
std::string ReflashFixture::Uploaded(const std::string& target) const {
  std::ifstream in(uploadDir + "/" + target, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder that cannot be read gives an empty list, and the names come in no particular order.
std::vector<std::string> ReflashFixture::Uploads() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(uploadDir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

std::string ReflashFixture::SettingsText() const {
  std::ifstream in(registryPath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ReflashRun ReflashFixture::Run(const std::function<void(HWND dialog)>& choose, bool pressOk) {
  ReflashRun run;
  watcher.hookDone = false;
  watcher.stayedOpen = false;
  OnDialog([&](HWND dialog) {
    HWND combo = GetDlgItem(dialog, ReflashDlgCtl::kTargetComboId);
    run.openingFile = ControlText(GetDlgItem(dialog, ReflashDlgCtl::kFileEditId));
    run.openingTarget = ControlText(combo);
    run.openingSelection = SendMessageA(combo, CB_GETCURSEL, 0, 0);
    run.droppedDown = SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0) != 0;
    run.targetCount = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    if (closeListFirst) SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    if (choose) choose(dialog);
    watcher.templateRects = TemplateRects(dialog);
    // From here on ticks sample the dialog. It has to be set after the template's places are noted
    // and before OK, whose handler does not return until the polling is over.
    watcher.dialog = dialog;
    const ULONGLONG pressed = GetTickCount64();
    if (pressOk) PressButton(dialog, IDOK);
    run.okTookMs = static_cast<long long>(GetTickCount64() - pressed);
    // Read here because no tick may come between the last change and the closing: "reFLASH is
    // complete!" is found in finalStatus but not in statuses.
    run.finalStatus = ControlText(GetDlgItem(dialog, ReflashDlgCtl::kStatusLineId));
    watcher.hookDone = true;
  });
  Command(IDM_REFLASH);
  // A dialog that closed by itself never went through Tick's closing branch, so its handle is
  // dropped here before a later tick could use it.
  if (watcher.dialog && !watcher.stayedOpen) watcher.dialog = nullptr;
  run.stayedOpen = watcher.stayedOpen;
  run.statuses = watcher.statuses;
  run.seenAtMs = watcher.seenAtMs;
  run.positions = watcher.positions;
  // The lists are emptied once copied, so a second Run in the same test starts from nothing.
  watcher.statuses.clear();
  watcher.seenAtMs.clear();
  watcher.positions.clear();
  EXPECT_FALSE(watcher.barMisplaced) << "the progress bar moved or covered a control";
  return run;
}

void ReflashFixture::WriteSettings(const std::string& values) {
  std::ofstream(registryPath, std::ios::binary)
      << "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvik\\Savro]\n"
      << values;
}

// The line break is part of the search, so a line that merely begins with the given text does not
// match.
bool ReflashFixture::SettingsHave(const std::string& line) const {
  return SettingsText().find(line + "\n") != std::string::npos;
}

// The standard fixes the sequence of mt19937, so a seed gives the same bytes in every run.
std::string ReflashFixture::Bytes(size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  return bytes;
}

// Each entry in /proc/self/fd is a link that reads "socket:[...]" for a socket and a path for a
// file. The descriptor used to list the folder points into /proc and is not counted.
int ReflashFixture::OpenHandles() const {
  int count = 0;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
    if (target.rfind("socket:", 0) == 0 || target.rfind(dir.path, 0) == 0) ++count;
  }
  return count;
}

void ChooseFile(HWND dialog, const std::string& path) {
  TypeText(GetDlgItem(dialog, ReflashDlgCtl::kFileEditId), path.c_str());
}

void ChooseTarget(HWND dialog, int index) {
  SendMessageA(GetDlgItem(dialog, ReflashDlgCtl::kTargetComboId), CB_SETCURSEL,
               static_cast<WPARAM>(index), 0);
}

void TypeTarget(HWND dialog, const char* name) {
  TypeText(GetDlgItem(dialog, ReflashDlgCtl::kTargetComboId), name);
}
