// The View menu and the plot's context menu: the remembered check items, Hold, Clear
// Persistence, the window's account of the frames it fetches, and the drawing of a frame
// with what the menu has switched on.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/CApp.h"
#include "display/TitleLine.h"
#include "foundation/UtcTime.h"
#include "platform/Gdi.h"
#include "platform/PopupMenu.h"

namespace {

constexpr COLORREF kBandText = PALETTERGB(0, 0, 0);
constexpr COLORREF kBandBackground = PALETTERGB(160, 160, 160);
// Room between a label and the end of the band it sits at.
constexpr int kBandMargin = 4;

void DrawBandText(HDC dc, const char* text, int x) {
  SetTextColor(dc, kBandText);
  SetBkColor(dc, kBandBackground);
  TextOutA(dc, x, 0, text, static_cast<int>(std::strlen(text)));
}

int TextWidth(HDC dc, const char* text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  return size.cx;
}

}  // namespace

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void CApp::TapFrame(void* context, const unsigned char* bytes, int length) {
  static_cast<CApp*>(context)->book.Receive(bytes, length);
}

bool CApp::OnViewCommand(HWND window, int id) {
  if (const ViewCheckItem* item = FindViewCheckItem(id)) {
    ToggleViewItem(window, *item);
    return true;
  }
  switch (id) {
    case IDM_VIEW_HOLD:
      SetHold(window, !view.hold);
      return true;
    case IDM_SET_EVM_LIMIT:
      SetEvmLimit(window);
      return true;
    case IDM_VIEW_RESET_ZOOM:
      ResetZoom(window);
      return true;
    case IDM_CLEAR_PERSISTENCE:
      book.density.Clear();
      if (Replaying() && recording->position >= 0) ShowFrame(window);
      return true;
    case IDM_SAVE_PICTURE:
    case IDM_SAVE_FRAME:
    case IDM_EXPORT_SAMPLES:
      SaveFile(window, id);
      return true;
    case IDM_OPEN_RECORDING:
      OpenRecording(window);
      return true;
    default:
      return false;
  }
}

// The new state shows at once: the frame shown is drawn again (also while it is held); the
// choice is remembered at once.
void CApp::ToggleViewItem(HWND window, const ViewCheckItem& item) {
  bool& on = view.*item.flag;
  on = !on;
  CheckMenuItem(GetMenu(window), static_cast<UINT>(item.id), on ? MF_CHECKED : MF_UNCHECKED);
  StoreViewValue(item.valueName, on ? 1u : 0u);
  if (Replaying() && recording->position >= 0) {
    ShowFrame(window);
  } else {
    Redraw(window);
  }
}

// Holding marks the band of the frame shown; releasing draws the latest frame.
void CApp::SetHold(HWND window, bool hold) {
  view.hold = hold;
  CheckMenuItem(GetMenu(window), IDM_VIEW_HOLD, hold ? MF_CHECKED : MF_UNCHECKED);
  const bool frameAvailable = scope->iSamples.GetCount() > 0 && scope->hasPlot == 1;
  if (!frameAvailable || (scope->connected == 0 && !Replaying())) return;
  if (hold) {
    DrawBandLabels(window);
  } else {
    ShowFrame(window);
  }
}

bool CApp::Fetch() {
  const double started = MonotonicSeconds();
  const bool ok = scope->FetchFrame() != 0;
  book.FetchEnded(ok, MonotonicSeconds() - started, UtcNowMs());
  if (ok) Collect();
  return ok;
}

void CApp::Collect() {
  book.Collect(view.persistence, view.trend, MonotonicSeconds(), scope->formatCode,
               scope->iSamples.GetValues(), scope->qSamples.GetValues(), scope->iSamples.GetCount(),
               scope->evmDb);
}

void CApp::ShowFrame(HWND window) {
  book.Show(scope->formatCode, scope->iSamples.GetValues(), scope->qSamples.GetValues(),
            scope->iSamples.GetCount());
  shownTitle = ShownTitle{scope->formatCode, scope->statsEnabled, scope->evmDb,
                          scope->evmMinDb,   scope->evmMaxDb,     scope->evmAvgDb};
  DrawShown(window);
}

// The scope's frame with what is on: the View menu's pieces and the tools.
void CApp::DrawShown(HWND window) {
  LayOutPlot(window);
  if (Replaying()) {
    scope->Draw(window);
  } else {
    scope->Refresh(window);
  }
  if (scope->hasPlot == 0) return;
  if (view.AnyDrawn() || ToolsInUse()) DrawViews(window);
  if (view.hold || Replaying()) DrawBandLabels(window);
}

// "HOLD" at the left end of the band. While replaying without the panel (which then names the
// frame), the file, its place in the recording and its recorded time at the right end, as
// much of that as fits beside the title.
void CApp::DrawBandLabels(HWND window) {
  HDC dc = GetDC(window);
  if (view.hold) DrawBandText(dc, "HOLD", kBandMargin);
  if (Replaying() && recording->position >= 0 && !view.measurements) {
    char title[1024];
    ComposeTitleLine(title, sizeof title, scope->formatCode, scope->statsEnabled,
                     EvmFigures{scope->evmDb, scope->evmMinDb, scope->evmMaxDb, scope->evmAvgDb});
    const int titleRight = scope->clientWidth / 2 + TextWidth(dc, title) / 2;
    for (const std::string& label : ReplayLabels()) {
      const int x = scope->clientWidth - TextWidth(dc, label.c_str()) - kBandMargin;
      if (x < titleRight + kBandMargin) continue;
      DrawBandText(dc, label.c_str(), x);
      break;
    }
  }
  ReleaseDC(window, dc);
}

// The longest first: "frame-000012.bin  frame 12 of 300  2026-12-20T22:37:19.123Z", then
// without the time, then the place alone.
std::vector<std::string> CApp::ReplayLabels() const {
  const int k = recording->position;
  const std::string place =
      "frame " + std::to_string(k + 1) + " of " + std::to_string(recording->Count());
  const std::string named = recording->Name(k) + "  " + place;
  if (recording->Time(k).empty()) return {named, place};
  return {named + "  " + recording->Time(k), named, place};
}

void CApp::OnContextMenu(HWND window, LPARAM screenPoint) {
  const auto point = static_cast<std::uintptr_t>(screenPoint);
  const int x = static_cast<short>(LOWORD(point));
  const int y = static_cast<short>(HIWORD(point));
  const UINT id = TrackPopupMenuResource(window, "VIEW", x, y);
  if (id != 0) OnMenuCommand(window, static_cast<int>(id));
}
