#pragma once
// The About box (dialog template "ABOUT"), centred over its owner, closed with OK, Enter or
// Escape.
#include "platform/Window.h"

class AboutBox {
 public:
  void Show(HINSTANCE instance, const char* templateName, HWND owner);
};

INT_PTR AboutDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Moves the dialog so that it is centred over its parent (or the desktop when it has none),
// keeping its size and bringing it to the top.
void CenterDialog(HWND dialog);
