#include "platform/qt/MessageLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include "platform/qt/QtSupport.h"
#include "platform/qt/QtWindow.h"

namespace plat::qt {

namespace {

struct LoopState {
  std::deque<MSG> queue;
  bool quit = false;
  int quitCode = 0;
  std::map<std::pair<HWND, UINT_PTR>, QTimer*> timers;
};

LoopState& State() {
  static auto* state = new LoopState();
  return *state;
}

bool TimerQueued(HWND window, UINT_PTR id) {
  return std::any_of(State().queue.begin(), State().queue.end(), [&](const MSG& m) {
    return m.message == WM_TIMER && m.hwnd == window && m.wParam == id;
  });
}

void DropQueued(const std::function<bool(const MSG&)>& match) {
  auto& queue = State().queue;
  queue.erase(std::remove_if(queue.begin(), queue.end(), match), queue.end());
}

void WakeUp() {
  if (auto* dispatcher = QAbstractEventDispatcher::instance()) dispatcher->wakeUp();
}

// Waits for Qt events for at most maxMs (maxMs < 0: until one comes) and handles them.
void WaitForEvents(int maxMs) {
  static QTimer* waker = [] {
    auto* timer = new QTimer();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    return timer;
  }();
  if (maxMs >= 0) waker->start(maxMs);
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
  waker->stop();
}

bool TakePaint(MSG* msg) {
  for (QtWindow* window : AllWindows()) {
    if (window->alive() && window->NeedsPaint()) {
      *msg = MSG{window, WM_PAINT, 0, 0};
      return true;
    }
  }
  return false;
}

bool TakeQueued(MSG* msg) {
  if (State().queue.empty()) return false;
  *msg = State().queue.front();
  State().queue.pop_front();
  return true;
}

}  // namespace

void PostToQueue(const MSG& msg) {
  State().queue.push_back(msg);
  WakeUp();
}

void PostReplacingLast(const MSG& msg) {
  auto& queue = State().queue;
  if (!queue.empty() && queue.back().hwnd == msg.hwnd && queue.back().message == msg.message) {
    queue.back() = msg;
    return;
  }
  PostToQueue(msg);
}

void PostQuit(int exitCode) {
  State().quit = true;
  State().quitCode = exitCode;
  WakeUp();
}

bool QuitPending() { return State().quit; }

bool TakeQuitRequest(int* exitCode) {
  if (!State().quit) return false;
  State().quit = false;
  if (exitCode) *exitCode = State().quitCode;
  return true;
}

void ForgetWindow(QtWindow* window) {
  DropQueued([window](const MSG& m) { return m.hwnd == window; });
  for (auto it = State().timers.begin(); it != State().timers.end();) {
    if (it->first.first == window) {
      delete it->second;
      it = State().timers.erase(it);
    } else {
      ++it;
    }
  }
}

UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT periodMs) {
  EnsureApp();
  const auto key = std::make_pair(window, id);
  QTimer*& timer = State().timers[key];
  if (!timer) {
    timer = new QTimer();
    // A window timer keeps its period to the millisecond; Qt's default coarse timers may fire
    // up to 5 % early or late, which would let the one-second poll wander by 50 ms.
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer, &QTimer::timeout, [window, id] {
      // Ticks do not pile up: at most one is waiting in the queue.
      if (!TimerQueued(window, id)) PostToQueue(MSG{window, WM_TIMER, id, 0});
    });
  }
  timer->start(static_cast<int>(std::max<UINT>(periodMs, 1)));
  return id == 0 ? 1 : id;
}

bool StopTimer(HWND window, UINT_PTR id) {
  auto found = State().timers.find(std::make_pair(window, id));
  if (found == State().timers.end()) return false;
  delete found->second;
  State().timers.erase(found);
  DropQueued(
      [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == window && m.wParam == id; });
  return true;
}

bool NextMessage(MSG* msg) {
  EnsureApp();
  for (;;) {
    if (TakeQueued(msg)) return true;
    if (State().quit) {
      State().quit = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(State().quitCode), 0};
      return false;
    }
    if (TakePaint(msg)) return true;
    WaitForEvents(-1);
  }
}

LRESULT Dispatch(const MSG& msg) {
  QtWindow* window = QtWindow::From(msg.hwnd);
  if (!window) return 0;
  return window->Send(msg.message, msg.wParam, msg.lParam);
}

bool RunLoop(int maxMs, const std::function<bool()>& done, bool stopAtQuit) {
  EnsureApp();
  QElapsedTimer clock;
  clock.start();
  for (;;) {
    if (done && done()) return true;
    if (stopAtQuit && State().quit) return false;
    const qint64 left = maxMs < 0 ? -1 : maxMs - clock.elapsed();
    if (maxMs >= 0 && left <= 0) return false;
    MSG msg;
    if (TakeQueued(&msg) || TakePaint(&msg)) {
      Dispatch(msg);
      continue;
    }
    WaitForEvents(static_cast<int>(left));
  }
}

}  // namespace plat::qt
