// The application object of the main window: real-time update, the polling timer and the
// menu commands.
#include "app/CApp.h"

#include "app/AboutBox.h"
#include "app/HelpText.h"
#include "app/Startup.h"
#include "link/FrameTap.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;

void SetItemEnabled(HWND window, int id, bool enabled) {
  EnableMenuItem(GetMenu(window), static_cast<UINT>(id), enabled ? MF_ENABLED : MF_GRAYED);
}

void SetItemChecked(HWND window, int id, bool checked) {
  CheckMenuItem(GetMenu(window), static_cast<UINT>(id), checked ? MF_CHECKED : MF_UNCHECKED);
}

void Inform(HWND window, const char* text, const char* caption) {
  MessageBoxA(window, text, caption, MB_ICONINFORMATION);
}

}  // namespace

CApp::CApp(HWND window, const CREATESTRUCTA* create)
    : scope(nullptr),
      timerRunning(0),
      statsChecked(0),
      hInstance(create ? create->hInstance : nullptr),
      hWnd(window) {
  scope = new CScope(window);
  SetItemChecked(window, IDM_STATS, false);  // the menu resource has it checked
  SetFrameTap(&CApp::TapFrame, this);
  view = LoadViewOptions();
  for (const ViewCheckItem& item : kViewCheckItems) {
    SetItemChecked(window, item.id, view.*item.flag);
  }
}

CApp::~CApp() {
  if (timerRunning == 1) KillTimer(hWnd, kPollTimer);
  SetFrameTap(nullptr, nullptr);
  delete scope;
  // The message loop ends with the window. A window destroyed during its own creation (its
  // scope found no internet session) has start-up's failure box still to come, which a
  // pending quit would close before anyone could read it.
  if (IsWindow(hWnd)) PostQuitMessage(0);
}

// The two fetches of the start are not drawn; the first timer tick draws the first frame.
// A failed fetch here reports nothing and leaves the connection open without a timer.
void CApp::StartRealTimeUpdate(HWND window) {
  if (scope->connected != 0) return;
  if (!scope->Connect()) {
    Inform(window, "Unable to Connect to the ftp server.", "Start Real Time Update");
    return;
  }
  SetItemEnabled(window, IDM_START, false);
  SetItemEnabled(window, IDM_STOP, true);
  if (!Fetch()) return;
  Sleep(static_cast<DWORD>(scope->pollPeriodMs));
  if (!Fetch()) return;
  if (timerRunning == 1) return;
  SetTimer(window, kPollTimer, static_cast<UINT>(scope->pollPeriodMs), nullptr);
  timerRunning = 1;
}

// The timer is killed before each fetch and set again after it, so ticks never pile up
// while the modem is slow.
void CApp::OnTimer(HWND window) {
  KillTimer(window, kPollTimer);
  if (Replaying()) {
    ReplayTick(window);
    return;
  }
  if (Fetch()) {
    // While held, the fetches and the statistics go on and the plot stays as it is.
    if (!view.hold) ShowFrame(window);
    SetTimer(window, kPollTimer, static_cast<UINT>(scope->pollPeriodMs), nullptr);
    return;
  }
  timerRunning = 0;
  scope->Disconnect();
  ShowStopped(window);
  Inform(window, "Lost ftp connection to the modem.", "Savro");
}

void CApp::OnPaint(HWND window) {
  PAINTSTRUCT paint{};
  BeginPaint(window, &paint);
  EndPaint(window, &paint);
}

// The default processing that follows fills the client area with the class's black brush.
void CApp::OnEraseBackground(HWND) {}

void CApp::OnMenuCommand(HWND window, int id) {
  if (OnViewCommand(window, id)) return;
  // Grayed while replaying; a command sent all the same is not taken.
  if (Replaying() && (id == IDM_START || id == IDM_SET_ADDRESS || id == IDM_REFLASH)) return;
  switch (id) {
    case IDM_PRINTER_SETUP:
      scope->PrinterSetup(window);
      break;
    case IDM_PRINT:
      SetCursor(LoadCursorA(nullptr, IDC_WAIT));
      scope->PrintPlot(window);
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
      break;
    case IDM_SET_ADDRESS:
      SetModemAddress(window);
      break;
    case IDM_EXIT:
      SendMessageA(window, WM_CLOSE, 0, 0);
      break;
    case IDM_HELP:
      MessageBoxA(hWnd, kHelpText, "Savro Help", MB_ICONINFORMATION);
      break;
    case IDM_ABOUT:
      AboutBox().Show(hInstance, "About", hWnd);
      break;
    case IDM_START:
      StartRealTimeUpdate(window);
      break;
    case IDM_STOP:
      StopRealTimeUpdate(window);
      break;
    case IDM_STATS:
      ToggleStatistics(window);
      break;
    case IDM_REFLASH:
      if (scope->connected == 1) {
        Inform(window, "Cannot reFLASH while real-time update is running.", "Modem reFLASH");
      } else {
        RunReflash(window);
      }
      break;
    case IDM_SET_CAPTION:
      EditCaption(window);
      break;
    default:
      break;
  }
}

// Whatever the dialog's outcome, the title and Start follow the address it leaves.
void CApp::SetModemAddress(HWND window) {
  if (scope->connected == 1) {
    Inform(window, "Cannot modify IP address while real-time update is running.",
           "IP Address Config");
    return;
  }
  EditModemAddress(window);
  const bool named = scope->address.length > 0;
  if (named) SetItemEnabled(window, IDM_START, true);
  SetWindowTextA(window, WindowTitle(named, scope->address).buffer);
}

void CApp::StopRealTimeUpdate(HWND window) {
  if (Replaying()) {
    StopReplay(window);
    return;
  }
  scope->Disconnect();
  if (timerRunning == 1) {
    timerRunning = 0;
    KillTimer(window, kPollTimer);
  }
  ShowStopped(window);
}

// Unchecking is always possible; checking only while connected (or replaying), and it
// reseeds the figures.
void CApp::ToggleStatistics(HWND window) {
  if (statsChecked == 1) {
    SetItemChecked(window, IDM_STATS, false);
    statsChecked = 0;
    scope->statsEnabled = 0;
  } else if (scope->connected == 1 || Replaying()) {
    SetItemChecked(window, IDM_STATS, true);
    statsChecked = 1;
    scope->EnableStats();
  }
}

// The stopped state, after Stop or a lost connection: Start enabled, Stop grayed, statistics
// off, Hold released and the plot erased to black.
void CApp::ShowStopped(HWND window) {
  if (view.hold) SetHold(window, false);  // nothing is shown to hold
  SetItemEnabled(window, IDM_START, true);
  SetItemEnabled(window, IDM_STOP, false);
  SetItemChecked(window, IDM_STATS, false);
  statsChecked = 0;
  scope->statsEnabled = 0;
  InvalidateRect(window, nullptr, TRUE);
}
