// The program's entry point after the command line has been joined into one text.
#include "app/Startup.h"

#include <cstdio>

#include "app/MainWindow.h"
#include "display/CScope.h"
#include "foundation/CRegistry.h"
#include "foundation/OutOfMemory.h"
#include "foundation/WinException.h"
#include "platform/Gdi.h"
#include "platform/LastError.h"
#include "resources/Resources.h"

std::int32_t AutoStart = 0;
std::int32_t AddressGiven = 0;

namespace {

constexpr char kExceptionCaption[] = "Exception";

void ShowException(const WinException& e) {
  char text[512];
  std::snprintf(text, sizeof text, "%s, Error %d", e.message, static_cast<int>(e.errorCode));
  MessageBoxA(nullptr, text, kExceptionCaption, MB_ICONWARNING);
}

int RunMessageLoop() {
  MSG msg{};
  for (;;) {
    const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(msg.wParam);
    if (got == -1) return -1;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Runs body under the handlers that turn any exception into a box with no owner; the
// program then ends with exit code 0.
template <class Body>
int WithExceptionBoxes(Body body) {
  try {
    return body();
  } catch (const WinException& e) {
    ShowException(e);
  } catch (...) {
    MessageBoxA(nullptr, "Unknown", kExceptionCaption, MB_ICONWARNING);
  }
  return 0;
}

// Class registration, the window and the whole message loop.
int RunWindow(HINSTANCE instance, const CStr& title, int width, int height, int show) {
  return WithExceptionBoxes([&] {
    RegisterMainWindowClass(instance);
    HWND window = CreateMainWindow(instance, title, width, height);
    ShowWindow(window, show);
    UpdateWindow(window);
    return RunMessageLoop();
  });
}

}  // namespace

HWND CreateMainWindow(HINSTANCE instance, const CStr& title, int width, int height) {
  HWND window = CreateWindowExA(0, kMainClassName, title.buffer, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, width, height, nullptr, nullptr, instance, nullptr);
  if (!window) throw "Window Creation Failed";
  return window;
}

void ReadCommandLine(const char* commandLine) {
  CommandLineAddress = commandLine;
  AutoStart = 0;
  AddressGiven = ParseCommandLine(CommandLineAddress);
  AutoStart = AddressGiven;
}

CStr WindowTitle(int addressNamed, const CStr& address) {
  if (!addressNamed) return CStr("Savro");
  return CStr("Savro (") + address + ")";
}

void ReadWindowSize(int* width, int* height) {
  try {
    CRegistry settings(0, kSettingsKey);
    *width = static_cast<int>(settings.GetDword(kWindowWidthValue));
    *height = static_cast<int>(settings.GetDword(kWindowHeightValue));
  } catch (...) {
    *width = CW_USEDEFAULT;
    *height = CW_USEDEFAULT;
  }
}

void RegisterMainWindowClass(HINSTANCE instance) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_VREDRAW | CS_HREDRAW;
  windowClass.lpfnWndProc = MainWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));  // lives with the class
  windowClass.lpszMenuName = kMainClassName;
  windowClass.lpszClassName = kMainClassName;
  if (RegisterClassExA(&windowClass) == 0) {
    const WinException failure(GetLastError(), "RegisterClassEx");
    DeleteObject(windowClass.hbrBackground);  // no class keeps it
    throw failure;
  }
}

int WinMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int show) {
  InstallOutOfMemoryHandler();
  // Memory can run out while the command line and the title are made, too: the same boxes.
  return WithExceptionBoxes([&] {
    ReadCommandLine(commandLine);
    const CStr title = WindowTitle(AddressGiven, CommandLineAddress);
    int width = CW_USEDEFAULT;
    int height = CW_USEDEFAULT;
    ReadWindowSize(&width, &height);
    RegisterResources();
    return RunWindow(instance, title, width, height, show);
  });
}
