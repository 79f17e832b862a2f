// Opens the three dialogs of the program over its main window on the X display it is given
// and saves each as the display shows it (ImageMagick's import), for
// scripts/screenshot-dialogs.sh:
//   dialog-screenshots OUTDIR MODEM-ADDRESS IMAGE
// The reFLASH dialog is shot twice: as it opens, with the target list dropped down, and while
// it polls the modem (MODEM-ADDRESS) after sending IMAGE, with its progress bar.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/CApp.h"
#include "app/Startup.h"
#include "dialogs/ReflashDlgCtl.h"
#include "platform/Dialog.h"
#include "platform/TestHooks.h"
#include "resources/Resources.h"

namespace {

using namespace plat::test;

std::string outDir;
HWND polling = nullptr;
bool pollingShot = false;
int failures = 0;

// Lets the display draw the dialog, then saves the window with this title.
void Shoot(const char* title, const std::string& name) {
  PumpMessages(800);
  const std::string path = outDir + "/" + name + ".png";
  // The screen's pixels where the dialog lies, so that its dropped-down list shows too.
  const std::string command =
      "import -window root -crop \"$(xwininfo -name '" + std::string(title) +
      "' | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} "
      "/Width:/ {w=$2} /Height:/ {h=$2} END {print w \"x\" h \"+\" x \"+\" y}')\" +repage '" +
      path + "'";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "could not save %s\n", path.c_str());
    ++failures;
  } else {
    std::printf("%s\n", path.c_str());
  }
}

// While the reFLASH dialog polls, its progress bar is shot once the first reading is shown;
// then Cancel ends the polling.
LRESULT WatchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER && polling && !pollingShot) {
    const std::string status = ControlText(GetDlgItem(polling, ReflashDlgCtl::kStatusLineId));
    if (status.rfind("Writing FLASH: ", 0) == 0) {
      pollingShot = true;
      Shoot("Modem reFLASH", "reflash-polling");
      PressButton(polling, IDCANCEL);
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeWatcher() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WatchProc;
  windowClass.hInstance = GetModuleInstance();
  windowClass.lpszClassName = "ShotWatcher";
  RegisterClassExA(&windowClass);
  HWND watcher = CreateWindowExA(0, "ShotWatcher", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                 GetModuleInstance(), nullptr);
  SetTimer(watcher, 1, 50, nullptr);
  return watcher;
}

void ShootTextDialog(HWND window, int command, const char* title, const char* name) {
  SetDialogHook([=](HWND dialog) {
    Shoot(title, name);
    PressButton(dialog, IDCANCEL);
  });
  SendMessageA(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

void ShootReflash(HWND window, const char* image) {
  SetDialogHook([=](HWND dialog) {
    Shoot("Modem reFLASH", "reflash-open");
    HWND combo = GetDlgItem(dialog, ReflashDlgCtl::kTargetComboId);
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    TypeText(GetDlgItem(dialog, ReflashDlgCtl::kFileEditId), image);
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    polling = dialog;
    PressButton(dialog, IDOK);
    polling = nullptr;
  });
  SendMessageA(window, WM_COMMAND, IDM_REFLASH, 0);
  if (!pollingShot) {
    std::fprintf(stderr, "the reFLASH dialog never polled the modem\n");
    ++failures;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: dialog-screenshots OUTDIR MODEM-ADDRESS IMAGE\n");
    return 2;
  }
  outDir = argv[1];
  RegisterResources();
  RegisterMainWindowClass(GetModuleInstance());
  HWND window = CreateWindowExA(0, kMainClassName, "Savro", WS_OVERLAPPEDWINDOW, 40, 40, 800, 600,
                                nullptr, nullptr, GetModuleInstance(), nullptr);
  if (!window || !MainApp) return 1;
  ShowWindow(window, SW_SHOW);
  MainApp->scope->address = argv[2];
  MainApp->scope->SetCaption("Antenna 2, north roof");
  HWND watcher = MakeWatcher();
  ShootTextDialog(window, IDM_SET_ADDRESS, "Select Modem", "select-modem");
  ShootTextDialog(window, IDM_SET_CAPTION, "Set Caption Text", "set-caption");
  ShootReflash(window, argv[3]);
  DestroyWindow(watcher);
  DestroyWindow(window);
  return failures == 0 ? 0 : 1;
}
