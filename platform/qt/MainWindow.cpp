#include "platform/qt/MainWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cctype>
#include <map>

#include "platform/Gdi.h"
#include "platform/Objects.h"
#include "platform/qt/Icons.h"
#include "platform/qt/Menu.h"
#include "platform/qt/MessageLoop.h"
#include "platform/qt/QtDc.h"
#include "platform/qt/QtSupport.h"

namespace plat::qt {

namespace {

std::string Upper(const char* text) {
  std::string result(text ? text : "");
  for (char& c : result) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return result;
}

std::map<std::string, WindowClass>& Classes() {
  static auto* classes = new std::map<std::string, WindowClass>();
  return *classes;
}

QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

QSize VirtualDesktopSize() {
  QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->virtualSize() : QSize(1024, 768);
}

}  // namespace

WindowClass* FindClass(const char* name) {
  if (!name || IS_INTRESOURCE(name)) return nullptr;
  auto found = Classes().find(Upper(name));
  return found == Classes().end() ? nullptr : &found->second;
}

bool AddClass(const WNDCLASSEXA& wc) {
  if (!wc.lpszClassName || IS_INTRESOURCE(wc.lpszClassName) || FindClass(wc.lpszClassName))
    return false;
  const bool hasMenu = wc.lpszMenuName != nullptr;
  WindowClass entry{
      wc.lpszClassName, wc.lpfnWndProc,
      wc.style,         wc.hCursor,
      wc.hbrBackground, hasMenu && !IS_INTRESOURCE(wc.lpszMenuName) ? wc.lpszMenuName : "",
      hasMenu};
  Classes().emplace(Upper(wc.lpszClassName), entry);
  return true;
}

bool RemoveClass(const char* name) {
  WindowClass* found = FindClass(name);
  if (!found || found->liveWindows > 0) return false;
  Classes().erase(Upper(name));
  return true;
}

void TopWidget::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (owner_->alive()) {
    owner_->FrameKnown();
    owner_->LayOut();
  }
}

void TopWidget::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (owner_->alive()) owner_->FrameKnown();
}

// F10 opens the first menu of the bar, as Alt with its letter does.
void TopWidget::keyPressEvent(QKeyEvent* event) {
  MenuObj* menu = owner_->alive() ? owner_->menu() : nullptr;
  if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == 0 && menu &&
      !menu->bar->actions().isEmpty()) {
    menu->bar->setActiveAction(menu->bar->actions().front());
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void TopWidget::closeEvent(QCloseEvent* event) {
  // The close box asks the procedure; its default processing destroys the window.
  event->ignore();
  if (owner_->alive()) PostToQueue(MSG{owner_, WM_CLOSE, 0, 0});
}

// The client area keeps the keyboard focus, so that the menu bar, which gives the focus back
// to the widget it took it from, never keeps it after its keyboard mode: with the focus the
// bar would take plain letters as its menus' mnemonics.
ClientWidget::ClientWidget(QWidget* parent, MainWindow* owner) : QWidget(parent), owner_(owner) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::ClickFocus);
  setMouseTracking(true);  // moves without a button held come too, as the window system's do
  parent->setFocusProxy(this);
}

void ClientWidget::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QImage& image = owner_->surface()->Image();
  if (!image.isNull()) painter.drawImage(event->rect().topLeft(), image, event->rect());
}

MainWindow::MainWindow(WindowClass* windowClass, const char* title)
    : QtWindow(Kind::kMain),
      class_(windowClass),
      top_(new TopWidget(this)),
      client_(new ClientWidget(top_, this)),
      surface_(std::make_shared<Surface>(QImage())) {
  ++class_->liveWindows;
  top_->setWindowTitle(FromText(title));
  if (class_->hasMenuName) {
    if (const MenuTemplate* menu = FindMenuResource(class_->menuName.c_str())) {
      menu_ = BuildMenu(*menu, this, top_);
    }
  }
  client_->setFocus();
  if (class_->cursor) top_->setCursor(QCursor(class_->cursor->shape));
  surface_->changed = [this] {
    if (alive()) client_->update();
  };
}

MainWindow::~MainWindow() = default;

QColor MainWindow::BackgroundColor() const {
  return class_->background ? ToColor(class_->background->color) : QColor(Qt::black);
}

bool MainWindow::Create(const CREATESTRUCTA& create, int width, int height, int x, int y) {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
  if (width == CW_USEDEFAULT || height == CW_USEDEFAULT) {
    // The system's choice: three quarters of the screen, as a window system places a new one.
    width = available.width() * 3 / 4;
    height = available.height() * 3 / 4;
  }
  if (x != CW_USEDEFAULT && y != CW_USEDEFAULT) top_->move(x, y);
  SetOuterSize(width, height);
  CREATESTRUCTA copy = create;
  copy.cx = width;
  copy.cy = height;
  const LRESULT result = Send(WM_CREATE, 0, reinterpret_cast<LPARAM>(&copy));
  if (!alive()) return false;
  if (result == -1) {
    Destroy();
    return false;
  }
  Send(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(clientWidth_), static_cast<WORD>(clientHeight_)));
  Invalidate(nullptr, true);
  return alive();
}

// The menu bar's titles in one row (both parts of the bar side by side) over one line of the default font,
// in which a first line of text, such as a title band over a drawing, fits.
QSize MainWindow::SmallestInnerSize() const {
  QSize inner(1, QFontMetrics(DefaultFont(1.0)).height());
  if (menu_) {
    const QSize bar = LeastMenuBarSize(*menu_);
    inner = QSize(std::max(inner.width(), bar.width()), inner.height() + bar.height());
  }
  return inner;
}

void MainWindow::SetOuterSize(int width, int height) {
  const QSize frame = top_->frameGeometry().size() - top_->size();
  // Within the window system's smallest and largest tracking sizes: a size from a settings
  // file edited by hand (0, 1, 0xFFFFFFFF) must neither make a window too small to reach nor
  // an image that can never be allocated.
  const QSize least = SmallestInnerSize() + frame;
  const QSize most = (VirtualDesktopSize() + frame).expandedTo(least);
  width = std::clamp(width, least.width(), most.width());
  height = std::clamp(height, least.height(), most.height());
  top_->resize(width - frame.width(), height - frame.height());
  if (!top_->isVisible() || frame.isEmpty()) wantedOuter_ = QSize(width, height);
  LayOut();
}

void MainWindow::FrameKnown() {
  if (!wantedOuter_ || !top_->isVisible()) return;
  const QSize frame = top_->frameGeometry().size() - top_->size();
  if (frame.width() <= 0 && frame.height() <= 0) return;
  const QSize wanted = *wantedOuter_;
  wantedOuter_.reset();
  top_->resize((wanted - frame).expandedTo(SmallestInnerSize()));
}

void MainWindow::LayOut() {
  const int width = top_->width(), height = top_->height();
  int barHeight = 0;
  if (menu_) {
    barHeight = menu_->bar->sizeHint().height();
    menu_->bar->setGeometry(0, 0, width, barHeight);
  }
  client_->setGeometry(0, barHeight, width, std::max(0, height - barHeight));
  if (client_->width() != clientWidth_ || client_->height() != clientHeight_) {
    ClientSizeChanged(client_->width(), client_->height());
  }
}

void MainWindow::ClientSizeChanged(int width, int height) {
  const bool notify = clientWidth_ >= 0;  // the first size is told after WM_CREATE
  clientWidth_ = width;
  clientHeight_ = height;
  // A new size keeps nothing of the old drawing.
  surface_->ResetImage(width, height, BackgroundColor());
  Invalidate(nullptr, true);
  if (notify) Send(WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(width), static_cast<WORD>(height)));
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result =
      class_->proc ? class_->proc(this, message, wParam, lParam) : Default(message, wParam, lParam);
  // A procedure that does not validate on WM_PAINT would get it forever.
  if (message == WM_PAINT && alive()) invalid_.reset();
  return result;
}

void MainWindow::Invalidate(const RECT* rect, bool erase) {
  const QRect client(0, 0, std::max(clientWidth_, 0), std::max(clientHeight_, 0));
  const QRect area = (rect ? ToQRect(*rect) : client) & client;
  if (area.isEmpty()) return;
  invalid_ = invalid_ ? invalid_->united(area) : area;
  erase_ = erase_ || erase;
}

HDC MainWindow::NewDc() { return new QtDc(surface_, 1.0, this); }

HDC MainWindow::BeginPaint(PAINTSTRUCT* paint) {
  paintRect_ = invalid_.value_or(QRect());
  invalid_.reset();
  HDC dc = NewDc();
  BOOL erased = TRUE;
  if (erase_) {
    erase_ = false;
    erased = Send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) != 0;
  }
  if (paint) {
    paint->hdc = dc;
    paint->fErase = erased ? FALSE : TRUE;
    paint->rcPaint =
        RECT{paintRect_.left(), paintRect_.top(), paintRect_.right() + 1, paintRect_.bottom() + 1};
    if (paintRect_.isEmpty()) paint->rcPaint = RECT{0, 0, 0, 0};
  }
  return dc;
}

void MainWindow::EndPaint() { paintRect_ = QRect(); }

void MainWindow::Paint() {
  if (invalid_) Send(WM_PAINT, 0, 0);
}

void MainWindow::Erase() {
  const QRect area = paintRect_.isEmpty() ? QRect(0, 0, clientWidth_, clientHeight_) : paintRect_;
  surface_->End();
  QPainter painter(&surface_->Image());
  painter.fillRect(area, BackgroundColor());
  painter.end();
  client_->update();
}

LRESULT MainWindow::Default(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      Destroy();
      return 0;
    case WM_ERASEBKGND:
      if (!class_->background) return 0;
      Erase();
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      BeginPaint(&paint);
      DeleteDC(paint.hdc);
      EndPaint();
      return 0;
    }
    case WM_SETTEXT:
      top_->setWindowTitle(FromText(reinterpret_cast<const char*>(lParam)));
      return TRUE;
    case WM_GETTEXT:
      return CopyTextOut(ToText(top_->windowTitle()), wParam, lParam);
    case WM_GETTEXTLENGTH:
      return ToText(top_->windowTitle()).size();
    case WM_SETICON: {
      void*& slot = wParam == static_cast<WPARAM>(ICON_BIG) ? bigIcon_ : smallIcon_;
      void* previous = slot;
      slot = reinterpret_cast<void*>(lParam);
      QIcon icon;
      for (void* handle : {bigIcon_, smallIcon_}) {
        if (handle) icon.addPixmap(static_cast<IconObj*>(handle)->pixmap);
      }
      top_->setWindowIcon(icon);
      return reinterpret_cast<LRESULT>(previous);
    }
    default:
      return 0;
  }
}

void MainWindow::OnDestroyed() {
  --class_->liveWindows;
  // A menu handle kept by the program now finds no items.
  if (menu_) menu_->items.clear();
}

}  // namespace plat::qt
