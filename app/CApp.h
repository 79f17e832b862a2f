#pragma once
// The main window's application object: turns menu commands into actions on the one scope,
// runs the polling timer, keeps the menu items in step with real-time update and statistics,
// and opens the dialogs. EditCaption, EditModemAddress and RunReflash are defined with the
// dialogs (dialogs/).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameBook.h"
#include "app/Recording.h"
#include "app/ViewOptions.h"
#include "display/CScope.h"
#include "platform/Window.h"
#include "view/DensityView.h"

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

  // Beyond the menus above: the View menu and the plot's context menu (app/ViewCommands.cpp),
  // saving (app/SaveCommands.cpp) and replay (app/ReplayCommands.cpp).
  void OnContextMenu(HWND window, LPARAM screenPoint);
  void OnKeyDown(HWND window, WPARAM key);
  // The mouse over the plot (app/ToolCommands.cpp): a click picks the sample under it, the
  // wheel zooms about the pointer, a drag pans.
  void OnMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void SetEvmLimit(HWND window);  // app/EvmLimitCommand.cpp
  void StartReplay(HWND window, const std::string& folder);
  bool Replaying() const { return recording != nullptr; }

  CScope* scope;
  std::int32_t timerRunning;
  std::uint8_t statsChecked;
  HINSTANCE hInstance;
  HWND hWnd;
  ViewOptions view;
  FrameBook book;
  std::unique_ptr<Recording> recording;  // while replaying
  DensityImage densityImage;             // the persistence map's colours, kept between frames

  // The range of sample values the plot shows: all of 0..255 unless zoomed.
  struct PlotRange {
    double iMin = 0.0, iMax = 255.0, qMin = 0.0, qMax = 255.0;
    bool Full() const { return iMin == 0.0 && iMax == 255.0 && qMin == 0.0 && qMax == 255.0; }
  };
  PlotRange range;
  int picked = -1;  // the index of the sample picked with the mouse, or -1

 private:
  bool OnViewCommand(HWND window, int id);
  void ToggleViewItem(HWND window, const ViewCheckItem& item);
  void SetHold(HWND window, bool hold);
  // A fetch of the scope, timed and booked; the frame goes to the collectors that are on.
  bool Fetch();
  void Collect();
  // Draws the latest frame as the current one, with what the View menu has switched on.
  void ShowFrame(HWND window);
  // Draws the frame shown again (after a tool changed what is drawn over it), also while it
  // is held and later frames have come.
  void Redraw(HWND window);
  void DrawShown(HWND window);
  // Whether a tool has changed the picture: a sample picked or the plot zoomed.
  bool ToolsInUse() const { return picked >= 0 || !range.Full(); }
  bool FrameOnScreen() const;
  void ResetZoom(HWND window);
  void Pick(HWND window, int x, int y);
  void ZoomAt(HWND window, int x, int y, int turn);
  void PanBy(HWND window, int dx, int dy);
  struct Drag {
    bool down = false, moved = false;
    int x = 0, y = 0;  // where the button went down
    PlotRange from;    // the range then
  } drag;
  // The figures the title band named when the frame shown was drawn.
  struct ShownTitle {
    std::int32_t formatCode = 0;
    std::uint8_t statsEnabled = 0;
    double evmDb = 0.0, evmMinDb = 0.0, evmMaxDb = 0.0, evmAvgDb = 0.0;
  } shownTitle;
  void DrawBandLabels(HWND window);
  std::vector<std::string> ReplayLabels() const;
  // The pieces the View menu has switched on, over the plot the scope has just drawn
  // (app/ViewDrawing.cpp).
  void LayOutPlot(HWND window);
  void DrawViews(HWND window);
  void SaveFile(HWND window, int id);
  void OpenRecording(HWND window);
  void ShowReplayFrame(HWND window, int k);
  void ReplayTick(HWND window);
  void StopReplay(HWND window);
  static void TapFrame(void* context, const unsigned char* bytes, int length);
  CStr addressBeforeReplay;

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
  // The View menu and the plot's context menu.
  IDM_VIEW_IDEAL_POINTS = 40030,
  IDM_VIEW_EVM_RING = 40031,
  IDM_VIEW_PERSISTENCE = 40032,
  IDM_VIEW_HOLD = 40033,
  IDM_VIEW_MEASUREMENTS = 40034,
  IDM_VIEW_TREND = 40035,
  IDM_VIEW_SQUARE_ASPECT = 40036,
  IDM_SET_EVM_LIMIT = 40037,
  IDM_CLEAR_PERSISTENCE = 40038,
  IDM_SAVE_PICTURE = 40039,
  IDM_SAVE_FRAME = 40040,
  IDM_EXPORT_SAMPLES = 40041,
  IDM_OPEN_RECORDING = 40042,
  IDM_VIEW_AXIS_LABELS = 40043,
  IDM_VIEW_PEAK_MARKER = 40044,
  IDM_VIEW_RESET_ZOOM = 40045,
};
