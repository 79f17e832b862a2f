#pragma once
// A modal dialog made from a dialog template: a QDialog laid out in pixels from the dialog
// font's base units, its controls in template order (the tab order), its procedure called for
// every message. Enter presses the focused or default push button (IDOK when there is none);
// Escape and the close box send WM_COMMAND IDCANCEL. EndDialog only marks the end: the modal
// loop looks at it after the message being handled has returned.
#include <QDialog>
#include <vector>

#include "platform/Resources.h"
#include "platform/Window.h"
#include "platform/qt/QtSupport.h"
#include "platform/qt/QtWindow.h"

namespace plat::qt {

class DialogWindow;

class DialogWidget : public QDialog {
 public:
  DialogWidget(DialogWindow* owner, QWidget* parent, bool framed);
  void reject() override;
  // A list asked to be dropped down before the dialog was shown drops once the window
  // system has placed and activated the dialog (or after a short while without that).
  void DropPendingListsWhenActive();

 protected:
  bool event(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void DropPendingLists();

  DialogWindow* owner_;
  bool framed_;
  bool listsPending_ = false;
};

class DialogWindow : public QtWindow {
 public:
  DialogWindow(const DialogTemplate& dialog, QtWindow* owner, DLGPROC proc);

  static DialogWindow* From(HWND window);

  // WM_SETFONT, WM_INITDIALOG, showing, the hook, the modal loop and the destruction; the
  // result given to EndDialog.
  INT_PTR Run(LPARAM initParam);
  void End(INT_PTR result);
  void Command(int id, WORD code, HWND control);
  void PressEnter();
  QtWindow* FindControl(int id) const;
  QRect ToPixels(const QRect& dialogUnits) const;

  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
  LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) override;
  QWidget* Outer() const override { return widget_; }

 private:
  void MakeControls(const DialogTemplate& dialog);
  QtWindow* FirstTabStop() const;

  DialogWidget* widget_;
  DLGPROC proc_;
  BaseUnits units_;
  std::vector<DWORD> styles_;
  bool ended_ = false;
  INT_PTR result_ = 0;
};

}  // namespace plat::qt
