#pragma once
// Child windows of dialogs: push buttons, statics (text, icon, sunken), edit controls,
// editable drop-down combo boxes and progress bars, made from a dialog template's items or by
// CreateWindowExA with the dialog as parent and the identifier as the menu handle.
#include "platform/qt/QtWindow.h"

namespace plat::qt {

class DialogWindow;

// Null when the class is not a control class.
QtWindow* CreateControl(const char* className, const char* text, DWORD style, const QRect& pixels,
                        QtWindow* parent, int id);
bool IsControlClass(const char* className);

// A person's acts on a control.
void ClickControl(QtWindow* control);
void TypeIntoControl(QtWindow* control, const char* text);
// Shows a combo box's list when it was asked for before its dialog was visible.
void ShowPendingDropDowns(QtWindow* dialog);
// Places the open lists of a dialog's combo boxes below their boxes again (the dialog moved).
void PlaceOpenLists(QtWindow* dialog);

}  // namespace plat::qt
