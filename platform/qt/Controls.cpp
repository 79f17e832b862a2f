/*
 * Puts Qt widgets behind window-style controls, so that a dialog can work them by messages and
 * hear from them by WM_COMMAND. CreateControl picks the type from the class name and builds the
 * widget inside the dialog's client area. From then on messages enter through Handle, which
 * answers the text ones itself and passes the rest to the combo box or progress bar code, while
 * Qt's signals leave through Notify to the parent. Combo boxes need the most care: their selection
 * is tracked apart from Qt's index, their closing key is caught, and a list requested too early
 * waits for its dialog.
 */
#include "platform/qt/Controls.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <cstring>
#include <strings.h>

#include "platform/Resources.h"
#include "platform/qt/DialogWindow.h"
#include "platform/qt/Icons.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

enum class ControlType { kButton, kStatic, kEdit, kCombo, kProgress };

// Finds the control type for a class name, ignoring case, so "EDIT" and "Edit" are the same. A
// class given as a number instead of a string matches nothing, and on false the type is left
// unset.
bool TypeOf(const char* className, ControlType* type) {
  if (!className || IS_INTRESOURCE(className)) return false;
  static const struct {
    const char* name;
    ControlType type;
  } kClasses[] = {{"button", ControlType::kButton},
                  {"static", ControlType::kStatic},
                  {"edit", ControlType::kEdit},
                  {"combobox", ControlType::kCombo},
                  {"msctls_progress32", ControlType::kProgress}};
  for (const auto& entry : kClasses) {
    if (strcasecmp(entry.name, className) == 0) {
      *type = entry.type;
      return true;
    }
  }
  return false;
}

// Text up to its first line break.
QString FirstLine(const QString& text) {
  // Either character ends the line, so "a\r\nb" gives "a" and text that begins with a break gives
  // an empty string.
  const qsizetype end = text.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
  return end < 0 ? text : text.left(end);
}

// A one-line edit, as the system's single-line edit control is: text pasted or dropped into
// it stops at its first line break, and Alt with a key never types (the key goes on to the
// dialog).
class SingleLineEdit : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier)) {
      // An ignored key event travels on to the parent widget, which is how the dialog gets to see
      // it.
      event->ignore();
      return;
    }
    // The base class would insert the whole clipboard text, so the paste key is taken before it
    // gets there.
    if (event->matches(QKeySequence::Paste)) {
      Paste(QClipboard::Clipboard);
      event->accept();
      return;
    }
    QLineEdit::keyPressEvent(event);
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    // Where the platform has a primary selection, the middle button pastes it. The event is
    // accepted even when the button is released outside the edit, so the base class can't paste as
    // well.
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
      if (rect().contains(event->position().toPoint())) Paste(QClipboard::Selection);
      event->accept();
      return;
    }
    QLineEdit::mouseReleaseEvent(event);
  }

  void contextMenuEvent(QContextMenuEvent* event) override {
    QMenu* menu = createStandardContextMenu();
    for (QAction* action : menu->actions()) {
      if (action->objectName() != QLatin1String("edit-paste")) continue;
      // The standard menu's paste action is wired to this edit's own paste slot; that connection
      // is removed first, or both pastes would run.
      QObject::disconnect(action, &QAction::triggered, this, nullptr);
      QObject::connect(action, &QAction::triggered, this, [this] { Paste(QClipboard::Clipboard); });
    }
    // popup() returns at once while the menu is still open, so the menu has to delete itself when
    // it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
  }

  void dropEvent(QDropEvent* event) override {
    const QMimeData* data = event->mimeData();
    // Text without a line break, and drops that carry no text, need no cutting and go the normal
    // way.
    if (!data || !data->hasText() || FirstLine(data->text()) == data->text()) {
      QLineEdit::dropEvent(event);
      return;
    }
    QMimeData cut;
    cut.setText(FirstLine(data->text()));
    // The data of a drop can't be changed in place, so the base class is given a second event at
    // the same position that carries only the first line.
    QDropEvent copy(event->position(), event->possibleActions(), &cut, event->buttons(),
                    event->modifiers());
    QLineEdit::dropEvent(&copy);
    // The outcome is copied back, because the drag's source sees only the original event.
    event->setDropAction(copy.dropAction());
    event->setAccepted(copy.isAccepted());
  }

 private:
  void Paste(QClipboard::Mode mode) {
    // The text replaces whatever is selected, and a read-only edit takes nothing.
    if (!isReadOnly()) insert(FirstLine(QGuiApplication::clipboard()->text(mode)));
  }
};

// A combo box whose open list keeps the key (Return, Enter or Escape) that reached it: Qt
// passes that key on once the list has closed (to the focused button, or to the dialog), and
// there it would press a button or cancel the dialog as well. The list's key is noted when it
// arrives and its press is stopped anywhere but in the list itself.
class ComboBoxWidget : public QComboBox {
 public:
  explicit ComboBoxWidget(QWidget* parent) : QComboBox(parent) {}
  ~ComboBoxWidget() override { Forget(); }

  // After the list is made (it is made with the view).
  void WatchList() {
    // Needs the line edit already in place, so it is called after setLineEdit. The list, the popup
    // window around it and the line edit are watched, since the key may arrive at any of them.
    view()->installEventFilter(this);
    view()->window()->installEventFilter(this);
    if (lineEdit()) lineEdit()->installEventFilter(this);
  }

 protected:
  // Works in two phases. While the list is visible its closing key is noted and let through, so
  // the list can act on it. Once the list has closed, a press with the same key and timestamp is
  // that keystroke passed on, and it is swallowed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    const bool isKey =
        type == QEvent::ShortcutOverride || type == QEvent::KeyPress || type == QEvent::KeyRelease;
    const auto* key = isKey ? static_cast<QKeyEvent*>(event) : nullptr;
    if (key && type != QEvent::KeyRelease && view()->isVisible() && IsListKey(key->key())) {
      Note(key);
    } else if (noted_ && key) {
      // The timestamp tells the passed-on event from a new press of the same key, which must work
      // normally.
      const bool same = key->key() == key_ && key->timestamp() == time_;
      if (type == QEvent::KeyPress && same) {
        Forget();
        return true;  // the list's key, passed on after the list closed
      }
      // A different key or a release ends the watch. A matching ShortcutOverride doesn't, because
      // the press to be stopped still follows it.
      if (!same || type == QEvent::KeyRelease) Forget();
    }
    return QComboBox::eventFilter(watched, event);
  }

 private:
  static bool IsListKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
  }
  void Note(const QKeyEvent* key) {
    key_ = key->key();
    time_ = key->timestamp();
    // The filter on the application sees every object's events, so it is installed only while a
    // key is noted, and once even if the key is noted again.
    if (!noted_) qApp->installEventFilter(this);
    noted_ = true;
  }
  void Forget() {
    if (noted_) qApp->removeEventFilter(this);
    noted_ = false;
  }

  bool noted_ = false;
  int key_ = 0;
  quint64 time_ = 0;
};

// A control: one widget and the messages its class answers.
class ControlWindow : public QtWindow {
 public:
  // Only records what the control is; the widget doesn't exist until Build has run, and messages
  // must wait for that.
  ControlWindow(ControlType type, QtWindow* dialog, int id, DWORD style)
      : QtWindow(Kind::kControl), type_(type), style_(style) {
    parent = dialog;
    controlId = id;
  }

  void Build(const char* text, const QRect& pixels);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
  QWidget* Outer() const override { return widget_; }
  void Click();
  void Type(const QString& text);
  void ShowDropDown(bool show);
  void ShowPendingDropDown();

 private:
  // Tells the dialog at once, through Send, with the identifier in the low word and the code in
  // the high word. Callers update their own state first, because the dialog may query the control
  // while handling this. A parent no longer alive is not told.
  void Notify(WORD code) {
    if (parent && parent->alive()) {
      parent->Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(controlId), code),
                   reinterpret_cast<LPARAM>(static_cast<WindowObj*>(this)));
    }
  }
  QString Text() const;
  void SetText(const QString& text);
  LRESULT ComboMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT ProgressMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void BuildCombo(const QRect& pixels);

  ControlType type_;
  DWORD style_;
  QWidget* widget_ = nullptr;
  // The name an icon static was made with, returned as its text while it shows a picture.
  QString iconName_;
  int selection_ = -1;  // a combo box's selected list entry; -1 once the text is edited
  // Set when the list is requested while the dialog is still hidden; cleared when the list is
  // shown or the request withdrawn.
  bool dropPending_ = false;
};

QWidget* ParentWidget(QtWindow* dialog) { return dialog->Client(); }

void ControlWindow::Build(const char* text, const QRect& pixels) {
  QWidget* parentWidget = ParentWidget(parent);
  // The low four bits hold the kind of button or static; the other style flags lie above them.
  const DWORD kind = style_ & 0xF;
  bool sized = false;  // an icon static takes its icon's size
  switch (type_) {
    case ControlType::kButton: {
      auto* button =
          new QPushButton(IS_INTRESOURCE(text) ? QString() : FromText(text), parentWidget);
      if (kind == BS_DEFPUSHBUTTON) button->setDefault(true);
      // Both a user's click and Click() raise this signal, so they reach the dialog the same way.
      QObject::connect(button, &QPushButton::clicked, [this] { Notify(BN_CLICKED); });
      widget_ = button;
      break;
    }
    case ControlType::kStatic: {
      auto* label = new QLabel(parentWidget);
      if (kind == SS_ICON) {
        if (text && !IS_INTRESOURCE(text)) iconName_ = FromText(text);
        // The lookup takes the text as it came, name or number. If no icon is found the label
        // stays empty and gets the template's rectangle.
        if (const IconTemplate* icon = FindIconResource(text)) {
          label->setPixmap(QPixmap::fromImage(IconImage(*icon)));
          label->setGeometry(pixels.x(), pixels.y(), icon->width, icon->height);
          sized = true;
        }
      } else {
        if (!IS_INTRESOURCE(text)) label->setText(FromText(text));
        // Keeps Qt from reading text such as "<b>" as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment((kind == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
      }
      // Comes after the alignment above because it replaces it: a sunken static is centred
      // vertically and set to the left, even with SS_CENTER.
      if (style_ & SS_SUNKEN) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      }
      widget_ = label;
      break;
    }
    case ControlType::kEdit: {
      auto* edit =
          new SingleLineEdit(IS_INTRESOURCE(text) ? QString() : FromText(text), parentWidget);
      edit->setFrame((style_ & WS_BORDER) != 0);
      // Qt raises textEdited for the user's edits but not for setText, so WM_SETTEXT causes no
      // EN_CHANGE.
      QObject::connect(edit, &QLineEdit::textEdited, [this] { Notify(EN_CHANGE); });
      widget_ = edit;
      break;
    }
    case ControlType::kCombo:
      // Returns early because BuildCombo sets geometry, focus and visibility itself; the common
      // code below would give the box the height meant for its list.
      BuildCombo(pixels);
      return;
    case ControlType::kProgress: {
      auto* bar = new QProgressBar(parentWidget);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      widget_ = bar;
      break;
    }
  }
  if (!sized) widget_->setGeometry(pixels);
  widget_->setFocusPolicy(style_ & WS_TABSTOP ? Qt::StrongFocus : Qt::ClickFocus);
  // Labels and progress bars never take the focus, whatever the style says.
  if (type_ == ControlType::kStatic || type_ == ControlType::kProgress) {
    widget_->setFocusPolicy(Qt::NoFocus);
  }
  if (style_ & WS_VISIBLE) widget_->show();
}

void ControlWindow::BuildCombo(const QRect& pixels) {
  auto* combo = new ComboBoxWidget(ParentWidget(parent));
  combo->setEditable(true);
  combo->setLineEdit(new SingleLineEdit(combo));
  // Typed text must stay as typed: Return adds no entry to the list, and without a completer
  // nothing is filled in from it.
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  combo->WatchList();
  // The template's height includes the list: the box takes its own height, the list the rest.
  const int boxHeight = std::min(pixels.height(), combo->sizeHint().height());
  const int itemHeight = std::max(1, combo->fontMetrics().height() + 2);
  combo->setMaxVisibleItems(std::max(1, (pixels.height() - boxHeight) / itemHeight));
  combo->setGeometry(pixels.x(), pixels.y(), pixels.width(), boxHeight);
  // Raised only when the user picks an entry, so CB_SETCURSEL sends no CBN_SELCHANGE. The
  // selection is stored first, so that the dialog reads the new one when told.
  QObject::connect(combo, &QComboBox::activated, [this](int index) {
    selection_ = index;
    Notify(CBN_SELCHANGE);
  });
  QObject::connect(combo->lineEdit(), &QLineEdit::textEdited, [this] {
    selection_ = -1;
    Notify(CBN_EDITCHANGE);
  });
  combo->setFocusPolicy(style_ & WS_TABSTOP ? Qt::StrongFocus : Qt::ClickFocus);
  widget_ = combo;
  if (style_ & WS_VISIBLE) widget_->show();
}

QString ControlWindow::Text() const {
  if (auto* button = qobject_cast<QPushButton*>(widget_)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget_))
    return label->pixmap().isNull() ? label->text() : iconName_;
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(widget_)) return combo->currentText();
  return QString();
}

void ControlWindow::SetText(const QString& text) {
  if (auto* button = qobject_cast<QPushButton*>(widget_)) button->setText(text);
  if (auto* label = qobject_cast<QLabel*>(widget_)) label->setText(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) edit->setText(text);
  if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
    combo->setEditText(text);
    // The selection survives only if the new text is exactly that of the selected entry.
    if (selection_ < 0 || combo->itemText(selection_) != text) selection_ = -1;
  }
}

LRESULT ControlWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT:
      SetText(FromText(reinterpret_cast<const char*>(lParam)));
      return TRUE;
    case WM_GETTEXT:
      return CopyTextOut(ToText(Text()), wParam, lParam);
    case WM_GETTEXTLENGTH:
      // Counted in bytes after conversion, to agree with what WM_GETTEXT copies; the QString's own
      // length can differ.
      return ToText(Text()).size();
    default:
      break;
  }
  if (type_ == ControlType::kCombo) return ComboMessage(message, wParam, lParam);
  if (type_ == ControlType::kProgress) return ProgressMessage(message, wParam, lParam);
  return 0;
}

LRESULT ControlWindow::ComboMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* combo = static_cast<QComboBox*>(widget_);
  switch (message) {
    case CB_ADDSTRING: {
      // Qt makes the first entry added to an empty box current and shows it, so the text is saved
      // before addItem. It is put back last, since setCurrentIndex changes it too.
      const QString text = combo->currentText();
      combo->addItem(FromText(reinterpret_cast<const char*>(lParam)));
      // Adding an entry changes neither the selection nor the text shown.
      combo->setCurrentIndex(selection_);
      combo->setEditText(text);
      return combo->count() - 1;
    }
    case CB_GETCOUNT:
      return combo->count();
    case CB_SETCURSEL: {
      // The index arrives unsigned; the signed cast turns -1 back into a negative number, which
      // clears selection and text and returns CB_ERR, as an index past the end does.
      const auto index = static_cast<LRESULT>(static_cast<std::intptr_t>(wParam));
      if (index < 0 || index >= combo->count()) {
        selection_ = -1;
        combo->setCurrentIndex(-1);
        combo->setEditText(QString());
        return CB_ERR;
      }
      selection_ = static_cast<int>(index);
      combo->setCurrentIndex(selection_);
      combo->setEditText(combo->itemText(selection_));
      return index;
    }
    case CB_GETCURSEL:
      // Answered from selection_, because Qt's current index can stay on an entry after its text
      // has been edited.
      return selection_ < 0 ? CB_ERR : selection_;
    case CB_SHOWDROPDOWN:
      ShowDropDown(wParam != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      // A list that is waiting for its dialog already counts as open.
      return dropPending_ || (combo->view() && combo->view()->isVisible()) ? TRUE : FALSE;
    default:
      return 0;
  }
}

// Opens or closes the list. Hiding also withdraws a waiting request, so the list won't appear
// later with the dialog.
void ControlWindow::ShowDropDown(bool show) {
  auto* combo = static_cast<QComboBox*>(widget_);
  if (!show) {
    dropPending_ = false;
    combo->hidePopup();
  } else if (combo->window()->isVisible()) {
    combo->showPopup();
  } else {
    dropPending_ = true;  // shown with its dialog
  }
}

void ControlWindow::ShowPendingDropDown() {
  if (type_ != ControlType::kCombo || !dropPending_) return;
  dropPending_ = false;
  static_cast<QComboBox*>(widget_)->showPopup();
}

LRESULT ControlWindow::ProgressMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  auto* bar = static_cast<QProgressBar*>(widget_);
  switch (message) {
    case PBM_SETRANGE32: {
      // The old limits are packed into two words: 0 to 100 gives 0x640000. They must be read
      // before setRange replaces them, and limits above 65535 lose their upper bits here.
      const LRESULT previous =
          MAKELPARAM(static_cast<WORD>(bar->minimum()), static_cast<WORD>(bar->maximum()));
      bar->setRange(static_cast<int>(wParam), static_cast<int>(lParam));
      return previous;
    }
    case PBM_SETPOS: {
      // Qt ignores a value outside the bar's range, so for positions above 100 PBM_SETRANGE32 has
      // to come first.
      const int previous = bar->value();
      bar->setValue(static_cast<int>(wParam));
      return previous;
    }
    case PBM_GETPOS:
      return bar->value();
    default:
      return 0;
  }
}

void ControlWindow::Click() {
  // Controls other than buttons ignore this, and Qt ignores a click on a disabled button.
  if (auto* button = qobject_cast<QPushButton*>(widget_)) button->click();
}

// Replaces the whole text as if the user had typed it. Setting text from code raises no
// textEdited, so the notification is sent by hand, and a combo box loses its selection first. A
// disabled control accepts nothing.
void ControlWindow::Type(const QString& text) {
  if (!widget_->isEnabled()) return;
  if (auto* edit = qobject_cast<QLineEdit*>(widget_)) {
    edit->setText(text);
    Notify(EN_CHANGE);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget_)) {
    combo->setEditText(text);
    selection_ = -1;
    Notify(CBN_EDITCHANGE);
  }
}

}  // namespace

bool IsControlClass(const char* className) {
  ControlType type;
  return TypeOf(className, &type);
}

QtWindow* CreateControl(const char* className, const char* text, DWORD style, const QRect& pixels,
                        QtWindow* parent, int id) {
  ControlType type;
  // An unknown class, or a parent without a client widget, gives null before anything is
  // allocated. The parent itself must not be null.
  if (!TypeOf(className, &type) || !parent->Client()) return nullptr;
  auto* control = new ControlWindow(type, parent, id, style);
  control->Build(text, pixels);
  return control;
}

void ClickControl(QtWindow* control) {
  // The cast filters out null and windows that aren't controls, so both are ignored.
  if (auto* window = dynamic_cast<ControlWindow*>(control)) window->Click();
}

void TypeIntoControl(QtWindow* control, const char* text) {
  if (auto* window = dynamic_cast<ControlWindow*>(control)) window->Type(FromText(text));
}

void PlaceOpenLists(QtWindow* dialog) {
  for (QtWindow* window : AllWindows()) {
    if (!window->alive() || window->parent != dialog) continue;
    auto* combo = qobject_cast<QComboBox*>(window->Outer());
    // Calling showPopup on an open list works out its position anew. Closed lists are skipped, or
    // they would open.
    if (combo && combo->view() && combo->view()->isVisible()) combo->showPopup();
  }
}

// Meant for the moment the dialog has become visible. Each request is used up, so a second call
// opens nothing again.
void ShowPendingDropDowns(QtWindow* dialog) {
  for (QtWindow* window : AllWindows()) {
    auto* control = dynamic_cast<ControlWindow*>(window);
    if (control && control->alive() && control->parent == dialog) control->ShowPendingDropDown();
  }
}

}  // namespace plat::qt
