// Replay: the frames of a folder shown as if they were fetched, one per poll period, without
// a modem. Space holds and releases, the arrows step, Home and End go to the ends; at the
// last frame the replay holds. Stop ends it.
#include <cstring>
#include <filesystem>

#include "app/CApp.h"
#include "app/Startup.h"
#include "platform/CommonDialogs.h"

namespace {

constexpr UINT_PTR kPollTimer = 1;
constexpr char kOpenCaption[] = "Open Recording";

void SetItemEnabled(HWND window, int id, bool enabled) {
  EnableMenuItem(GetMenu(window), static_cast<UINT>(id), enabled ? MF_ENABLED : MF_GRAYED);
}

// What can reach the modem is grayed while replaying.
void SetModemItemsEnabled(HWND window, bool enabled) {
  SetItemEnabled(window, IDM_START, enabled);
  SetItemEnabled(window, IDM_SET_ADDRESS, enabled);
  SetItemEnabled(window, IDM_REFLASH, enabled);
}

}  // namespace

// The folder is chosen by picking one of its frames.
void CApp::OpenRecording(HWND window) {
  char path[4096] = {};
  plat::OPENFILENAMEA request{};
  request.lStructSize = sizeof request;
  request.hwndOwner = window;
  request.lpstrFilter = "Frames (*.bin)\0*.bin\0All Files (*.*)\0*.*\0";
  request.nFilterIndex = 1;
  request.lpstrFile = path;
  request.nMaxFile = sizeof path;
  request.lpstrTitle = kOpenCaption;
  request.Flags = plat::OFN_FILEMUSTEXIST | plat::OFN_PATHMUSTEXIST | plat::OFN_HIDEREADONLY;
  if (!plat::GetOpenFileNameA(&request)) return;
  StartReplay(window, std::filesystem::path(path).parent_path().string());
}

void CApp::StartReplay(HWND window, const std::string& folder) {
  auto opened = std::make_unique<Recording>();
  if (!opened->Open(folder)) {
    const std::string text = "There are no frames (*.bin files) in " + folder + ".";
    MessageBoxA(window, text.c_str(), kOpenCaption, MB_ICONINFORMATION);
    return;
  }
  if (Replaying()) {
    StopReplay(window);
  } else if (scope->connected != 0) {
    StopRealTimeUpdate(window);
  }
  SetHold(window, false);
  recording = std::move(opened);
  // The band names the frame's model, modulation and EVM as for a modem at an address.
  addressBeforeReplay = scope->address;
  scope->address = folder.c_str();
  SetWindowTextA(window, ("Savro (replay " + folder + ")").c_str());
  SetModemItemsEnabled(window, false);
  SetItemEnabled(window, IDM_STOP, true);
  // As for a live start, the first frame is drawn one period on, by the first tick.
  recording->position = -1;
  if (timerRunning == 0) {
    SetTimer(window, kPollTimer, static_cast<UINT>(scope->pollPeriodMs), nullptr);
    timerRunning = 1;
  }
}

// The frame goes through the decoder, the statistics and the window's account as a fetched
// one would; a file too short to be a frame counts as a failed fetch.
void CApp::ShowReplayFrame(HWND window, int k) {
  recording->position = k;
  FrameBytes frame;
  const bool ok = recording->Read(k, &frame);
  if (ok) {
    scope->iSamples.DeleteAll();
    scope->qSamples.DeleteAll();
    book.Receive(frame.bytes, frame.length);
    scope->DecodeFrame(frame.bytes, frame.length);
  }
  book.FetchEnded(ok, 0.0, 0);
  if (!ok) return;
  Collect();
  ShowFrame(window);
}

// The timer keeps running while the replay holds, so that a release goes on at once.
void CApp::ReplayTick(HWND window) {
  const int last = recording->Count() - 1;
  if (!view.hold && recording->position < last) ShowReplayFrame(window, recording->position + 1);
  if (!view.hold && recording->position >= last) SetHold(window, true);
  SetTimer(window, kPollTimer, static_cast<UINT>(scope->pollPeriodMs), nullptr);
}

void CApp::StopReplay(HWND window) {
  if (timerRunning == 1) {
    timerRunning = 0;
    KillTimer(window, kPollTimer);
  }
  recording.reset();
  scope->address = addressBeforeReplay;
  const bool named = scope->address.length > 0;
  SetWindowTextA(window, WindowTitle(named, scope->address).buffer);
  SetModemItemsEnabled(window, true);
  ShowStopped(window);
}

// Escape lets go of the sample picked; Home shows the whole range again when the plot is
// zoomed in, and otherwise, while replaying, goes to the first frame.
void CApp::OnKeyDown(HWND window, WPARAM key) {
  if (key == VK_ESCAPE) {
    if (picked < 0) return;
    picked = -1;
    Redraw(window);
    return;
  }
  if (key == VK_HOME && !range.Full()) {
    ResetZoom(window);
    return;
  }
  if (!Replaying()) return;
  const int last = recording->Count() - 1;
  const int k = recording->position;
  switch (key) {
    case VK_SPACE:
      SetHold(window, !view.hold);
      break;
    case VK_LEFT:
      if (k > 0) ShowReplayFrame(window, k - 1);
      break;
    case VK_RIGHT:
      if (k < last) ShowReplayFrame(window, k + 1);
      break;
    case VK_HOME:
      ShowReplayFrame(window, 0);
      break;
    case VK_END:
      ShowReplayFrame(window, last);
      SetHold(window, true);
      break;
    default:
      break;
  }
}
