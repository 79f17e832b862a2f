#pragma once
// The main window's procedure: creation makes the one CApp (held by MainApp), destruction
// saves the window's outer size and deletes it; size, paint, erase, command and timer
// messages go to the CApp.
#include "platform/Window.h"

LRESULT MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
