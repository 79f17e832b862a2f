// The View menu and the plot's context menu: the remembered check items, Hold, Clear
// Persistence, the window's account of the frames it fetches, and the drawing of a frame
// with what the menu has switched on.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "app/CApp.h"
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

// The new state shows with the next frame drawn (at once for a replayed frame, which can be
// drawn again); the choice is remembered at once.
void CApp::ToggleViewItem(HWND window, const ViewCheckItem& item) {
  bool& on = view.*item.flag;
  on = !on;
  CheckMenuItem(GetMenu(window), static_cast<UINT>(item.id), on ? MF_CHECKED : MF_UNCHECKED);
  StoreViewValue(item.valueName, on ? 1u : 0u);
  if (Replaying() && recording->position >= 0) ShowFrame(window);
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
  LayOutPlot(window);
  if (Replaying()) {
    scope->Draw(window);
  } else {
    scope->Refresh(window);
  }
  if (scope->hasPlot == 0) return;
  if (view.AnyDrawn()) DrawViews(window);
  if (view.hold || Replaying()) DrawBandLabels(window);
}

// "HOLD" at the left end of the band; while replaying, the file, its place in the recording
// and its recorded time at the right end.
void CApp::DrawBandLabels(HWND window) {
  HDC dc = GetDC(window);
  if (view.hold) DrawBandText(dc, "HOLD", kBandMargin);
  if (Replaying() && recording->position >= 0) {
    const int k = recording->position;
    char text[512];
    std::snprintf(text, sizeof text, "%s  frame %d of %d%s%s", recording->Name(k).c_str(), k + 1,
                  recording->Count(), recording->Time(k).empty() ? "" : "  ",
                  recording->Time(k).c_str());
    DrawBandText(dc, text, scope->clientWidth - TextWidth(dc, text) - kBandMargin);
  }
  ReleaseDC(window, dc);
}

void CApp::OnContextMenu(HWND window, LPARAM screenPoint) {
  const auto point = static_cast<std::uintptr_t>(screenPoint);
  const int x = static_cast<short>(LOWORD(point));
  const int y = static_cast<short>(HIWORD(point));
  const UINT id = TrackPopupMenuResource(window, "VIEW", x, y);
  if (id != 0) OnMenuCommand(window, static_cast<int>(id));
}
