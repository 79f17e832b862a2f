#pragma once
// The controller code that the two one-line text dialogs (caption and modem address) share:
// the edit control starts with the data object's text; OK takes a text shorter than 255
// characters and closes with 1 (a longer text is ignored, the dialog still closes with 1);
// Cancel, Escape and the close box close with 0.
#include "dialogs/ControllerDlgProc.h"
#include "dialogs/ControllerFactory.h"
#include "dialogs/DlgController.h"
#include "foundation/CStr.h"
#include "platform/Dialog.h"

// Texts of this many characters or more are not taken.
inline constexpr unsigned kMaxTextDlgLength = 255;

void InitTextEdit(HWND edit, const CStr& text);
bool TextDlgCommand(HWND dialog, HWND edit, CStr& text, int id);

// Data is a class with a CStr `text`; EditId the dialog's edit control.
template <class Data, int EditId>
class TextDlgCtl : public DlgController {
 public:
  static constexpr int kEditId = EditId;

  TextDlgCtl(HWND dialog, Data* dialogData)
      : DlgController(dialogData), edit(GetDlgItem(dialog, EditId)), dlgData(dialogData) {}

  BOOL OnInit(HWND) override {
    InitTextEdit(edit, dlgData->text);
    return TRUE;
  }
  // The notification code is not examined.
  bool OnCommand(HWND dialog, int id, int) override {
    return TextDlgCommand(dialog, edit, dlgData->text, id);
  }
  bool OnNotify(HWND, WPARAM, LPARAM) override { return false; }

  HWND edit;
  Data* dlgData;
};

// Opens the text dialog of Ctl on dlgData, which starts with a copy of `current`. True when
// the dialog ended with neither 0 (Cancel) nor -1 (not made): then the opener applies the text.
template <class Ctl, class Data>
bool RunTextDialog(HINSTANCE instance, HWND owner, const CStr& current, Data& dlgData) {
  dlgData.text = current;
  ControllerFactory<Ctl, Data> factory(&dlgData);
  const INT_PTR result = RunControllerDialog(instance, Ctl::kTemplateId, owner, &factory);
  return result != 0 && result != -1;
}
