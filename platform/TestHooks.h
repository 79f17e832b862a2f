#pragma once
// Test hooks of the layer: whatever would wait for a person (message boxes, modal dialogs,
// file-open and printer dialogs) can be seen and answered by a test instead. With no hook
// set, the real thing is shown. The library platform_test_hooks holds them, and only the
// tests link it; the program has the hook points alone.
#include <functional>
#include <string>
#include <vector>

#include "platform/CommonDialogs.h"
#include "platform/HookCalls.h"
#include "platform/Window.h"

namespace plat::test {

using plat::MessageBoxCall;
using plat::PopupMenuCall;
using plat::PopupMenuItem;

// Called instead of showing a message box; returns the box's result (IDOK).
void SetMessageBoxHook(std::function<int(const MessageBoxCall&)> hook);

// Called once a modal dialog is up (after its WM_INITDIALOG), inside its modal loop, so that
// a test can look at it and drive it (SendMessageA, PressButton, PressKey, EndDialog...).
void SetDialogHook(std::function<void(HWND dialog)> hook);

// Called instead of the file-open dialog; fills request.lpstrFile and returns nonzero for
// a chosen file, or returns 0 for Cancel.
void SetFileOpenHook(std::function<BOOL(OPENFILENAMEA& request)> hook);

// Called instead of the printer dialog and the default-printer look-up; sets request.hDC
// (for example with CreatePdfPrinterDC) and returns nonzero, or returns 0 (cancel, none).
void SetPrintDlgHook(std::function<BOOL(PRINTDLGA& request)> hook);

// Called instead of the save dialog, like the file-open hook: lpstrFile holds the suggested
// name on entry.
void SetFileSaveHook(std::function<BOOL(OPENFILENAMEA& request)> hook);

// Called instead of showing a context menu; returns the identifier chosen, or 0 to dismiss.
void SetPopupMenuHook(std::function<UINT(const PopupMenuCall&)> hook);
// The context-menu event of a right click at the client point (x, y) of a main window, and
// the key press of a virtual key (VK_SPACE, VK_LEFT, ...; any other key as a letter "A")
// typed into the window, as the toolkit delivers them (a key to the window's focus widget);
// what they post arrives when messages are handled.
void RightClickWindow(HWND window, int x, int y);
void PressWindowKey(HWND window, WPARAM virtualKey);

// Removes every hook.
void ClearHooks();

// Acting on controls as a person would.
void PressButton(HWND dialog, int id);  // a click: the control's command reaches the dialog
void PressEnter(HWND dialog);
void PressEscape(HWND dialog);
void PressTab(HWND dialog);  // focus moves to the next control in tab order
HWND FocusedControl(HWND dialog);
// Keys as the window system delivers them, each pressed and released with the modifiers
// held: to the window that has the keyboard focus (`window` when none has), where an open
// list or menu takes them first. A key is one of the codes below or a letter 'A' to 'Z';
// VK_MENU is Alt pressed and released alone.
inline constexpr UINT VK_TAB = 0x09, VK_RETURN = 0x0D, VK_MENU = 0x12, VK_LEFT = 0x25, VK_UP = 0x26,
                      VK_RIGHT = 0x27, VK_DOWN = 0x28, VK_F10 = 0x79;
using plat::VK_ESCAPE;  // the window's own key code
inline constexpr UINT kShiftKey = 1, kControlKey = 2, kAltKey = 4;
void PressKey(HWND window, UINT key, UINT modifiers = 0);
// Whether the window system has made the window the active one, which takes keys.
bool WindowActive(HWND window);
// A click of the left mouse button at a point of a window's client area, as the window
// system delivers it.
void ClickAt(HWND window, int x, int y);
// The mouse over a main window's client area as the window system delivers it: the left
// button pressed at (x0, y0), moved with it held to (x1, y1) in `steps` moves and released
// there; the pointer moved to (x, y) with no button held; the wheel turned by `delta`
// (WHEEL_DELTA a notch, positive away from the user) with the pointer at (x, y).
void DragMouse(HWND window, int x0, int y0, int x1, int y1, int steps = 4);
void MoveMouse(HWND window, int x, int y);
void TurnWheel(HWND window, int x, int y, int delta);
// The text the clipboard holds, for a paste (Ctrl+V) to take.
void SetClipboardText(const char* text);
// Whether a menu of the window's menu bar is open, or the bar is in its keyboard mode (a
// menu title highlighted for the arrow keys).
bool MenuOpen(HWND window);
bool MenuBarActive(HWND window);
// Whether every title of the window's menu bar is shown whole in one row.
bool MenuBarFits(HWND window);
// The title ("&" kept) the menu bar has highlighted in its keyboard mode or with its menu
// open, empty when none; and the colour most of a title's box shows on the screen (so a
// highlighted title can be told from the others by its look).
std::string HighlightedMenuTitle(HWND window);
COLORREF MenuTitleBackground(HWND window, const char* title);
// A title's box in the menu bar's own pixels; empty when there is no such title.
RECT MenuTitleRect(HWND window, const char* title);
int MenuBarWidth(HWND window);
void PressCloseBox(HWND window);  // a main window gets WM_CLOSE at once; a dialog IDCANCEL
void TypeText(HWND control, const char* text);  // replaces an edit or combo box's text
// Chooses a menu item of a main window as a person would: nothing happens for a grayed item;
// otherwise WM_COMMAND with its identifier is posted (it arrives when messages are handled).
// False when the item is missing or grayed.
bool ChooseMenuItem(HWND window, UINT id);
// The text of a menu item ("&" marks kept), empty when missing; and whether the item sits in
// the right-hand part of the menu bar.
std::string MenuItemText(HWND window, UINT id);
bool MenuItemRightJustified(HWND window, UINT id);

// Handles pending messages for up to maxMs (timers included), returning early when
// `until` (if given) becomes true; with maxMs 0, what is pending now, without waiting.
// Returns whether `until` held.
bool PumpMessages(int maxMs, const std::function<bool()>& until = {});

// Takes a pending quit request (PostQuitMessage not yet met by GetMessageA) without waiting:
// true, with its exit code, when there was one. A pending quit also ends modal loops, as it
// does on the original platform, so tests that destroy a main window take it.
bool TakeQuit(int* exitCode);

// What the screen shows: the window's retained image.
COLORREF WindowPixel(HWND window, int x, int y);
BOOL SaveWindowImage(HWND window, const char* pngPath);
// A control's visible text, its enabled state and its rectangle in the dialog's client
// pixels; the current cursor's name (IDC_ARROW or IDC_WAIT).
std::string ControlText(HWND control);
bool ControlEnabled(HWND control);
RECT ControlRect(HWND control);
const char* CurrentCursorName();
// The dropped-down list of a combo box as the screen shows it, in the combo box's own
// pixels (0, 0 is the top left of its box); empty when the list is not shown.
RECT DropDownRect(HWND combo);
// Number of live top-level windows made by the layer: main windows and dialogs (controls are
// not counted).
int LiveWindowCount();

}  // namespace plat::test
