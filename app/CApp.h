#pragma once
// The main window's application object: turns menu commands into actions on the one scope,
// runs the polling timer, keeps the menu items in step with real-time update and statistics,
// and opens the dialogs. EditCaption, EditModemAddress and RunReflash are defined with the
// dialogs (dialogs/).
#include <cstdint>

#include "display/CScope.h"
#include "platform/Window.h"

class CApp {
 public:
  CApp(HWND window, const CREATESTRUCTA* create);
  ~CApp();
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  void StartRealTimeUpdate(HWND window);
  void OnTimer(HWND window);
  void OnPaint(HWND window);
  void OnEraseBackground(HWND window);
  void OnMenuCommand(HWND window, int id);
  void EditCaption(HWND window);
  void EditModemAddress(HWND window);
  void RunReflash(HWND window);

  CScope* scope;
  std::int32_t timerRunning;
  std::uint8_t statsChecked;
  HINSTANCE hInstance;
  HWND hWnd;

 private:
  void SetModemAddress(HWND window);
  void StopRealTimeUpdate(HWND window);
  void ToggleStatistics(HWND window);
  void ShowStopped(HWND window);
};

extern CApp* MainApp;

// Menu command identifiers.
enum : int {
  IDM_PRINTER_SETUP = 40002,
  IDM_PRINT = 40003,
  IDM_SET_ADDRESS = 40004,
  IDM_EXIT = 40011,
  IDM_HELP = 40012,
  IDM_ABOUT = 40013,
  IDM_START = 40016,
  IDM_STOP = 40017,
  IDM_STATS = 40018,
  IDM_REFLASH = 40024,
  IDM_SET_CAPTION = 40025,
};
