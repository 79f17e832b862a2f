#pragma once
// The factory of one dialog: makes a Ctl for the opener's Data object.
#include "dialogs/CtrlFactory.h"

template <class Ctl, class Data>
class ControllerFactory : public CtrlFactory {
 public:
  explicit ControllerFactory(Data* dialogData) : data(dialogData) {}

  DlgController* Create(HWND dialog) override { return new Ctl(dialog, data); }

  Data* data;
};
