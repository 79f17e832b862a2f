#pragma once
// Windows, messages, menus, timers, message boxes and cursors of the layer, shaped like the
// window-system calls the system makes. Everything runs on one thread; a window's procedure
// receives the messages below. The main window keeps a retained image that its device
// context draws into and that the screen shows; an erase fills it with the class brush.
#include <cstdint>

#include "platform/WinTypes.h"

namespace plat {

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);
using ATOM = WORD;
using UINT_PTR = std::uintptr_t;

// Resource names: a text, or a small integer made into a name.
inline const char* MAKEINTRESOURCEA(int id) {
  return reinterpret_cast<const char*>(static_cast<std::uintptr_t>(static_cast<WORD>(id)));
}
inline bool IS_INTRESOURCE(const char* name) {
  return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0;
}

// Messages.
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NOTIFY = 0x004E;
inline constexpr UINT WM_CONTEXTMENU = 0x007B;  // lParam: the screen point, x low, y high
inline constexpr UINT WM_KEYDOWN = 0x0100;      // wParam: the virtual key
inline constexpr UINT WM_INITDIALOG = 0x0110;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
// The mouse over a main window's client area. wParam: the MK_ buttons and keys held; lParam:
// the client point, x in the low and y in the high 16 bits (each signed). WM_MOUSEMOVE comes
// whenever the pointer moves (the last of several queued ones only), WM_LBUTTONDOWN and
// WM_LBUTTONUP with the left button, WM_MOUSEWHEEL with the signed wheel turn in the high
// word of wParam (WHEEL_DELTA a notch, positive away from the user) and the screen point in
// lParam.
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr int WHEEL_DELTA = 120;
inline constexpr UINT WM_USER = 0x0400;

// Combo box and progress bar messages.
inline constexpr UINT CB_GETCURSEL = 0x0147;
inline constexpr UINT CB_ADDSTRING = 0x0143;
inline constexpr UINT CB_SETCURSEL = 0x014E;
inline constexpr UINT CB_SHOWDROPDOWN = 0x014F;
inline constexpr UINT CB_GETCOUNT = 0x0146;
inline constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
inline constexpr LRESULT CB_ERR = -1;
// Notification codes in the high word of a control's WM_COMMAND.
inline constexpr WORD BN_CLICKED = 0;
inline constexpr WORD CBN_SELCHANGE = 1;
inline constexpr WORD CBN_EDITCHANGE = 5;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr UINT PBM_SETPOS = WM_USER + 2;
inline constexpr UINT PBM_SETRANGE32 = WM_USER + 6;
inline constexpr UINT PBM_GETPOS = WM_USER + 8;

// Virtual keys of WM_KEYDOWN.
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_SPACE = 0x20;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_RIGHT = 0x27;

inline constexpr int ICON_SMALL = 0;
inline constexpr int ICON_BIG = 1;

// Window and class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000u;
inline constexpr DWORD WS_POPUP = 0x80000000u;
inline constexpr DWORD WS_CHILD = 0x40000000u;
inline constexpr DWORD WS_VISIBLE = 0x10000000u;
inline constexpr DWORD WS_CAPTION = 0x00C00000u;
inline constexpr DWORD WS_BORDER = 0x00800000u;
inline constexpr DWORD WS_SYSMENU = 0x00080000u;
inline constexpr DWORD WS_VSCROLL = 0x00200000u;
inline constexpr DWORD WS_GROUP = 0x00020000u;
inline constexpr DWORD WS_TABSTOP = 0x00010000u;
inline constexpr DWORD DS_SETFONT = 0x40u;
inline constexpr DWORD DS_MODALFRAME = 0x80u;
inline constexpr DWORD BS_PUSHBUTTON = 0x0u;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x1u;
inline constexpr DWORD SS_LEFT = 0x0u;
inline constexpr DWORD SS_CENTER = 0x1u;
inline constexpr DWORD SS_ICON = 0x3u;
inline constexpr DWORD SS_SUNKEN = 0x1000u;
inline constexpr DWORD ES_AUTOHSCROLL = 0x80u;
inline constexpr DWORD CBS_DROPDOWN = 0x2u;
inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Dialog results and command identifiers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Menus.
inline constexpr UINT MF_ENABLED = 0x0;
inline constexpr UINT MF_GRAYED = 0x1;
inline constexpr UINT MF_DISABLED = 0x2;
inline constexpr UINT MF_UNCHECKED = 0x0;
inline constexpr UINT MF_CHECKED = 0x8;
inline constexpr UINT MF_BYCOMMAND = 0x0;
inline constexpr UINT MF_POPUP = 0x10;
inline constexpr UINT MF_SEPARATOR = 0x800;
inline constexpr UINT MF_RIGHTJUSTIFY = 0x4000;
inline constexpr DWORD kMenuItemMissing = 0xFFFFFFFFu;

// Message boxes.
inline constexpr UINT MB_OK = 0x0;
inline constexpr UINT MB_ICONERROR = 0x10;
inline constexpr UINT MB_ICONWARNING = 0x30;
inline constexpr UINT MB_ICONINFORMATION = 0x40;

// Window positions.
inline constexpr UINT SWP_NOSIZE = 0x1;
inline constexpr UINT SWP_NOMOVE = 0x2;
inline constexpr UINT SWP_NOZORDER = 0x4;
inline constexpr int GWLP_USERDATA = -21;
inline constexpr int SW_SHOWDEFAULT = 10;
inline constexpr int SW_SHOW = 5;

// System metrics.
inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXSMICON = 49;
inline constexpr int SM_CYSMICON = 50;

// Images and cursors.
inline constexpr UINT IMAGE_ICON = 1;
inline constexpr UINT LR_DEFAULTCOLOR = 0;
inline const char* const IDC_ARROW = MAKEINTRESOURCEA(32512);
inline const char* const IDC_WAIT = MAKEINTRESOURCEA(32514);

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  const char* lpszMenuName;
  const char* lpszClassName;
  HICON hIconSm;
};

struct CREATESTRUCTA {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  const char* lpszName;
  const char* lpszClass;
  DWORD dwExStyle;
};

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

// The program's instance (resources are looked up through it).
HINSTANCE GetModuleInstance();

// Connects to the display that windows are shown on, before the first window is made. When
// there is none (no display named, or a display server that cannot be reached), writes
// `noDisplay` and a line break on standard error and ends the process with exit status 1.
void OpenDisplayOrExit(const char* noDisplay);

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
// Names are matched without regard to case. Fails while a window of the class exists.
BOOL UnregisterClassA(const char* className, HINSTANCE instance);
HWND CreateWindowExA(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
BOOL ShowWindow(HWND window, int show);
BOOL EnableWindow(HWND window, BOOL enable);  // returns nonzero when it was disabled before
BOOL IsWindowEnabled(HWND window);
BOOL UpdateWindow(HWND window);

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT periodMs, void* timerProc);
BOOL KillTimer(HWND window, UINT_PTR id);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

BOOL GetWindowRect(HWND window, RECT* rect);     // outer rectangle, screen coordinates
BOOL ScreenToClient(HWND window, POINT* point);  // a screen point into the client area's
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
BOOL OffsetRect(RECT* rect, int dx, int dy);
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* buffer, int maxCount);
HWND GetParent(HWND window);
HWND GetDesktopWindow();
LONG_PTR GetWindowLongPtrA(HWND window, int index);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);

HMENU GetMenu(HWND window);
DWORD EnableMenuItem(HMENU menu, UINT id, UINT flags);  // previous state, or kMenuItemMissing
DWORD CheckMenuItem(HMENU menu, UINT id, UINT flags);
UINT GetMenuState(HMENU menu, UINT id, UINT flags);  // MF_GRAYED | MF_CHECKED bits

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);
HCURSOR LoadCursorA(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);
void* LoadImageA(HINSTANCE instance, const char* name, UINT type, int cx, int cy, UINT flags);
int GetSystemMetrics(int index);

// Blocks the thread; no message is handled meanwhile.
void Sleep(DWORD ms);
// The layer's own: waits while still handling messages (a modal dialog's buttons stay live).
void SleepPumping(DWORD ms);
// Milliseconds since some fixed moment, on the clock of the timers and of both sleeps.
ULONGLONG GetTickCount64();

}  // namespace plat
