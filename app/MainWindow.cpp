/*
 * Window messages are turned into calls on the one CApp, which lives from creation to destruction
 * of the window. MainApp is null until the CApp is fully constructed and again while it is being
 * deleted, so each handler tests it before use. Creation sets the icons and the initial menu state
 * before making the CApp, and destruction saves the size before deleting it.
 */
#include "app/MainWindow.h"

#include <cstdint>

#include "app/CApp.h"
#include "app/Startup.h"
#include "foundation/CRegistry.h"
#include "foundation/WinException.h"

CApp* MainApp = nullptr;

namespace {

constexpr char kIconName[] = "SAVRO";
constexpr char kInitCaption[] = "Initialization";

void SetWindowIcons(HWND window, HINSTANCE instance) {
  void* small = LoadImageA(instance, kIconName, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                           GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
  void* large = LoadImageA(instance, kIconName, IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                           GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

// Makes the CApp and, when the command line named the modem, starts real-time update.
// Returns 0, or -1 to refuse the window after showing why.
LRESULT MakeApp(HWND window, const CREATESTRUCTA* create) {
  try {
    CApp* app = new CApp(window, create);
    // The constructor can destroy the window, and OnDestroy then finds MainApp still null and
    // deletes nothing. The object is therefore deleted here, and its destructor posts no quit
    // message because the window is gone.
    if (!IsWindow(window)) {
      // The scope could not open its internet session and closed the window while it was
      // being made; nothing else would ever delete this CApp.
      delete app;
      return -1;
    }
    // Set before the start-up actions, so that messages arriving while they run already reach the
    // CApp.
    MainApp = app;
    if (AutoStart == 1) MainApp->StartRealTimeUpdate(window);
    if (!ReplayFolderAtStart.empty()) MainApp->StartReplay(window, ReplayFolderAtStart);
  } catch (const WinException& e) {
    MessageBoxA(window, e.message, kInitCaption, MB_ICONWARNING);
    return -1;
  } catch (...) {
    MessageBoxA(window, "Unknown Error", kInitCaption, MB_ICONWARNING);
    return -1;
  }
  return 0;
}

LRESULT OnCreate(HWND window, const CREATESTRUCTA* create) {
  SetWindowIcons(window, create ? create->hInstance : nullptr);
  HMENU menu = GetMenu(window);
  // Both items are grayed before MakeApp because an automatic start inside it enables Stop. Done
  // afterwards, this would gray Stop while updates run.
  if (AddressGiven == 0) EnableMenuItem(menu, IDM_START, MF_GRAYED);
  EnableMenuItem(menu, IDM_STOP, MF_GRAYED);
  return MakeApp(window, create);
}

// The size is saved whatever state the window is in; failures to save are ignored.
void SaveWindowSize(HWND window) {
  // The rectangle is in screen coordinates, so the size is a difference: left 100 and right 900
  // give a width of 800.
  RECT outer{0, 0, 0, 0};
  GetWindowRect(window, &outer);
  const std::uint32_t width = static_cast<std::uint32_t>(outer.right - outer.left);
  const std::uint32_t height = static_cast<std::uint32_t>(outer.bottom - outer.top);
  try {
    CRegistry settings(0, kSettingsKey);
    settings.SetDword(kWindowWidthValue, &width);
    settings.SetDword(kWindowHeightValue, &height);
  } catch (...) {
  }
}

LRESULT OnDestroy(HWND window) {
  SaveWindowSize(window);
  if (MainApp) {
    CApp* app = MainApp;
    // Cleared before the delete, so that a message handled during the destructor does not reach a
    // half-destroyed object.
    MainApp = nullptr;
    delete app;
  }
  return 0;
}

}  // namespace

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      return OnCreate(window, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    case WM_DESTROY:
      return OnDestroy(window);
    case WM_SIZE:
      // The client size is packed into lParam, width in the low word and height in the high word:
      // 0x02580320 gives 800 by 600. Sizes that arrive before MainApp is set are not recorded
      // here.
      if (MainApp) {
        MainApp->scope->clientWidth = LOWORD(static_cast<std::uintptr_t>(lParam));
        MainApp->scope->clientHeight = HIWORD(static_cast<std::uintptr_t>(lParam));
      }
      return 0;
    case WM_PAINT:
      // Without a CApp the default procedure has to take the message, since it validates the
      // window. Returning 0 with the area still invalid would bring WM_PAINT back again and again.
      if (!MainApp) break;
      MainApp->OnPaint(window);
      return 0;
    case WM_ERASEBKGND:
      if (MainApp) MainApp->OnEraseBackground(window);
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_COMMAND:
      if (MainApp) MainApp->OnMenuCommand(window, LOWORD(wParam));
      return 0;
    case WM_TIMER:
      if (MainApp) MainApp->OnTimer(window);
      return 0;
    case WM_CONTEXTMENU:
      if (MainApp) MainApp->OnContextMenu(window, lParam);
      return 0;
    case WM_KEYDOWN:
      if (MainApp) MainApp->OnKeyDown(window, wParam);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEMOVE:
    case WM_MOUSEWHEEL:
      if (MainApp) MainApp->OnMouse(window, message, wParam, lParam);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
