/*
 * Runs a modal dialog from its template to its result. The constructor builds the widget and
 * controls, and Run then sends the opening messages, shows the dialog and loops until End has set
 * the flag or the window is gone. Enter, Escape and the close box become commands or button clicks
 * that reach the dialog procedure through Handle, and Default answers what the procedure leaves.
 * The widget's event handlers check that the owning window is alive before they call into it.
 */
#include "platform/qt/DialogWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include "platform/qt/Controls.h"
#include "platform/qt/Hooks.h"
#include "platform/qt/MessageLoop.h"

namespace plat::qt {

namespace {

// Dialog units to pixels, rounded as a dialog system does.
int MulDiv(int value, int numerator, int denominator) {
  // The product is taken in 64 bits so that two large ints cannot overflow before the division.
  const long long product = static_cast<long long>(value) * numerator;
  // Half the denominator is added away from zero, because integer division cuts towards zero. 35 /
  // 4 becomes 37 / 4 = 9, and -35 / 4 becomes -37 / 4 = -9; adding the half to the negative
  // product would give -8.
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

}  // namespace

DialogWidget::DialogWidget(DialogWindow* owner, QWidget* parent, bool framed)
    : QDialog(parent, framed ? Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint
                             : Qt::Dialog | Qt::FramelessWindowHint),
      owner_(owner),
      framed_(framed) {}

// Replaces QDialog's own reject, which would hide the dialog. Here it stays open until the
// procedure ends it.
void DialogWidget::reject() {
  if (owner_->alive()) owner_->Command(IDCANCEL, BN_CLICKED, nullptr);
}

namespace {
// How long a dialog's lists wait for the window system to activate it.
constexpr int kActivationWaitMs = 1000;
}  // namespace

// Dropped before that, a list is placed from where the dialog was before the window manager
// framed it (over its own box), and the keys meant for it reach the dialog too.
void DialogWidget::DropPendingListsWhenActive() {
  if (isActiveWindow()) {
    DropPendingLists();
    return;
  }
  listsPending_ = true;
  // The timer is tied to this widget, so it does not fire after the widget is deleted. It is not
  // stopped by an activation, so DropPendingLists can run a second time.
  QTimer::singleShot(kActivationWaitMs, this, [this] { DropPendingLists(); });
}

void DialogWidget::DropPendingLists() {
  listsPending_ = false;
  if (owner_->alive()) ShowPendingDropDowns(owner_);
}

bool DialogWidget::event(QEvent* event) {
  // QDialog handles the activation first, so the lists drop on a dialog that has already taken it
  // in.
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate && listsPending_) DropPendingLists();
  return handled;
}

// A window manager may still move the dialog after its list dropped: the list follows.
void DialogWidget::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (owner_->alive()) PlaceOpenLists(owner_);
}

void DialogWidget::keyPressEvent(QKeyEvent* event) {
  // Shift and the keypad flag still count as the plain key, so the keypad's Enter works. With
  // Ctrl, Alt or Meta held, the key is left to QDialog.
  if (!owner_->alive() || event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
    QDialog::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      owner_->PressEnter();
      return;
    case Qt::Key_Escape:
      owner_->Command(IDCANCEL, BN_CLICKED, nullptr);
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void DialogWidget::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the widget open; the procedure decides whether IDCANCEL ends the
  // dialog.
  event->ignore();
  if (owner_->alive()) owner_->Command(IDCANCEL, BN_CLICKED, nullptr);
}

void DialogWidget::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (framed_) return;
  // A dialog without a caption still shows a modal frame.
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::Dark));
  // A one-pixel pen draws a rectangle one pixel wider and higher than its size, hence the -1. In a
  // 100-pixel width the dark line covers 0 to 99 and the light one 1 to 98.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  painter.setPen(palette().color(QPalette::Light));
  painter.drawRect(rect().adjusted(1, 1, -2, -2));
}

DialogWindow::DialogWindow(const DialogTemplate& dialog, QtWindow* owner, DLGPROC proc)
    : QtWindow(Kind::kDialog), proc_(proc) {
  parent = owner;
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so the whole mask is compared; a border
  // alone does not count as a caption.
  const bool framed = (dialog.style & WS_CAPTION) == WS_CAPTION;
  widget_ = new DialogWidget(this, owner ? owner->Outer() : nullptr, framed);
  const QFont font = DialogFont(dialog.pointSize);
  widget_->setFont(font);
  // Must be set before the first ToPixels call below, which scales by these units.
  units_ = DialogBaseUnits(font);
  widget_->setWindowTitle(FromText(dialog.caption));
  widget_->setWindowModality(Qt::ApplicationModal);
  // The client size is mapped on its own, the position as a point.
  const QRect pixels = ToPixels(QRect(dialog.x, dialog.y, 0, 0));
  widget_->setFixedSize(ToPixels(QRect(0, 0, dialog.cx, dialog.cy)).size());
  // A template's position is relative to the owner's client area.
  QPoint origin(0, 0);
  if (owner && owner->Client()) origin = owner->Client()->mapToGlobal(QPoint(0, 0));
  widget_->move(origin + pixels.topLeft());
  MakeControls(dialog);
}

DialogWindow* DialogWindow::From(HWND window) {
  return dynamic_cast<DialogWindow*>(QtWindow::From(window));
}

QRect DialogWindow::ToPixels(const QRect& du) const {
  // Corners are mapped, as MapDialogRect does, so neighbours that touch in dialog units touch.
  const int left = MulDiv(du.x(), units_.x, 4), top = MulDiv(du.y(), units_.y, 8);
  const int right = MulDiv(du.x() + du.width(), units_.x, 4);
  const int bottom = MulDiv(du.y() + du.height(), units_.y, 8);
  return QRect(left, top, right - left, bottom - top);
}

void DialogWindow::MakeControls(const DialogTemplate& dialog) {
  QWidget* previous = nullptr;
  for (int k = 0; k < dialog.count; ++k) {
    const DialogItemTemplate& item = dialog.items[k];
    QtWindow* control =
        CreateControl(item.className, item.text, item.style,
                      ToPixels(QRect(item.x, item.y, item.cx, item.cy)), this, item.id);
    // An item that yields no control is passed over, so styles_ has entries only for controls that
    // were made.
    if (!control) continue;
    styles_.push_back(item.style);
    QWidget* widget = control->Outer();
    // Only widgets that take the focus are linked, each to the last such one, so labels between
    // them do not break the chain.
    if (previous && widget->focusPolicy() != Qt::NoFocus) QWidget::setTabOrder(previous, widget);
    if (widget->focusPolicy() != Qt::NoFocus) previous = widget;
  }
}

QtWindow* DialogWindow::FindControl(int id) const {
  for (QtWindow* window : AllWindows()) {
    if (window->alive() && window->parent == this && window->kind() == Kind::kControl &&
        window->controlId == id) {
      return window;
    }
  }
  return nullptr;
}

// Asks for exactly Qt::StrongFocus, so a control that takes the focus only by click or only by Tab
// is not chosen.
QtWindow* DialogWindow::FirstTabStop() const {
  for (QtWindow* window : AllWindows()) {
    if (window->alive() && window->parent == this && window->kind() == Kind::kControl &&
        window->Outer()->focusPolicy() == Qt::StrongFocus) {
      return window;
    }
  }
  return nullptr;
}

INT_PTR DialogWindow::Run(LPARAM initParam) {
  Send(WM_SETFONT, 0, TRUE);
  QtWindow* first = FirstTabStop();
  // The pointer is cast to WindowObj* first because the integer keeps no type, and a base class
  // may lie at another address than the object.
  const LRESULT focusDefault =
      Send(WM_INITDIALOG, reinterpret_cast<WPARAM>(static_cast<WindowObj*>(first)), initParam);
  // A procedure may end or destroy the dialog during WM_INITDIALOG; it is then never shown and the
  // loop never starts.
  if (alive() && !ended_) {
    // A nonzero answer asks for the default focus. The control is looked up again because the
    // procedure may have destroyed it.
    if (focusDefault && first && QtWindow::From(first)) first->Outer()->setFocus();
    widget_->show();
    RaiseWindow(widget_);
    widget_->DropPendingListsWhenActive();
    if (TheHooks().dialog) TheHooks().dialog(this);
    RunLoop(
        -1, [this] { return ended_ || !alive(); }, true);
  }
  // Copied first, so that no member is read after Destroy.
  const INT_PTR result = result_;
  Destroy();
  return result;
}

// A later call before the loop looks at the flag replaces the result.
void DialogWindow::End(INT_PTR result) {
  ended_ = true;
  result_ = result;
}

void DialogWindow::Command(int id, WORD code, HWND control) {
  // Without a control given, the one with this id is looked up. If the dialog has none, the
  // command is still sent, with an lParam of 0, so Escape works without a cancel button.
  if (!control) control = FindControl(id);
  Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), code), reinterpret_cast<LPARAM>(control));
}

void DialogWindow::PressEnter() {
  // The focused push button, else the default one, else IDOK.
  if (auto* focused = qobject_cast<QPushButton*>(widget_->focusWidget())) {
    // A disabled button swallows Enter; it does not fall through to the default button or IDOK.
    // The same holds for a disabled default button below.
    if (focused->isEnabled()) focused->click();
    return;
  }
  for (QPushButton* button : widget_->findChildren<QPushButton*>()) {
    if (button->isDefault()) {
      if (button->isEnabled()) button->click();
      return;
    }
  }
  Command(IDOK, BN_CLICKED, nullptr);
}

LRESULT DialogWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const INT_PTR handled = proc_ ? proc_(this, message, wParam, lParam) : FALSE;
  // The procedure may have destroyed the window, and Default works on the widget, so it is called
  // only while the window is alive. A nonzero answer is itself the message's result.
  if (handled || !alive()) return handled;
  return Default(message, wParam, lParam);
}

LRESULT DialogWindow::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      widget_->setWindowTitle(FromText(reinterpret_cast<const char*>(lParam)));
      return TRUE;
    case WM_GETTEXT:
      return CopyTextOut(ToText(widget_->windowTitle()), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return ToText(widget_->windowTitle()).size();
    case WM_CLOSE:
      // Takes the same path as the close box: the dialog stays open unless the procedure ends it.
      Command(IDCANCEL, BN_CLICKED, nullptr);
      return 0;
    default:
      return 0;
  }
}

}  // namespace plat::qt
