#pragma once
// Makes the controller of a dialog. A factory lives on the opener's stack and its address is
// the dialog's initialisation parameter; it is never deleted through this base, so the
// destructor is protected and not virtual.
#include "dialogs/DlgController.h"

class CtrlFactory {
 public:
  // A new controller on the heap for the dialog; the dialog procedure owns it.
  virtual DlgController* Create(HWND dialog) = 0;

 protected:
  CtrlFactory() = default;
  ~CtrlFactory() = default;
  CtrlFactory(const CtrlFactory&) = default;
  CtrlFactory& operator=(const CtrlFactory&) = default;
};
