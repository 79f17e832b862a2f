#pragma once
// A context menu and a picture of the client area, shaped like the window-system calls a
// program makes for them (a popup menu tracked with TPM_RETURNCMD; a bitmap of the window
// written to a file).
#include "platform/Window.h"

namespace plat {

// Shows the first popup of the menu resource `name` at the screen point (x, y) over `window`
// and waits until it closes. Each item shows the grayed and checked state of the window's
// own menu item of the same identifier (its resource state when the window has none).
// Returns the identifier of the item chosen, or 0 when the menu was dismissed.
UINT TrackPopupMenuResource(HWND window, const char* name, int x, int y);

// Writes what the main window's client area shows (its retained image) to a PNG file.
BOOL SaveWindowPicture(HWND window, const char* pngPath);

}  // namespace plat
