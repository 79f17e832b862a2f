/*
 * Gives a test one 400 by 300 window that lives as long as the object. The class is registered
 * once per run, by the first object made; if that fails, window is null and the destructor does
 * nothing.
 */
#pragma once
// A plain top-level window of the layer to own message boxes and dialogs in tests.
#include "platform/Window.h"

struct OwnerWindow {
  OwnerWindow() {
    static const bool registered = [] {
      WNDCLASSEXA windowClass{};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = DefWindowProcA;
      windowClass.hInstance = GetModuleInstance();
      windowClass.lpszClassName = "SavroTestOwner";
      return RegisterClassExA(&windowClass) != 0;
    }();
    window = registered ? CreateWindowExA(0, "SavroTestOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0,
                                          400, 300, nullptr, nullptr, GetModuleInstance(), nullptr)
                        : nullptr;
  }
  ~OwnerWindow() {
    if (window) DestroyWindow(window);
  }
  // A copy would destroy the same window a second time.
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;

  HWND window = nullptr;
};
