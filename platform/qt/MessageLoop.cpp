#include "platform/qt/MessageLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/qt/QtSupport.h"
#include "platform/qt/QtWindow.h"

namespace plat::qt {

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// A window timer: its period and the next moment it is due, on the layer's clock.
struct WindowTimer {
  std::int64_t periodMs;
  std::int64_t dueMs;
};

struct LoopState {
  std::deque<MSG> queue;
  bool quit = false;
  int quitCode = 0;
  std::map<std::pair<HWND, UINT_PTR>, WindowTimer> timers;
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

// Posts WM_TIMER for each timer whose moment has come, the earliest due first. Ticks do not
// pile up: at most one of a timer waits in the queue, and a timer that fell behind is due
// again one period from now.
void PostDueTimers() {
  const std::int64_t now = LayerClock().NowMs();
  std::vector<std::pair<std::int64_t, std::pair<HWND, UINT_PTR>>> due;
  for (auto& [key, timer] : State().timers) {
    if (timer.dueMs > now) continue;
    due.emplace_back(timer.dueMs, key);
    timer.dueMs += timer.periodMs;
    if (timer.dueMs <= now) timer.dueMs = now + timer.periodMs;
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, key] : due) {
    if (!TimerQueued(key.first, key.second)) {
      State().queue.push_back(MSG{key.first, WM_TIMER, key.second, 0});
    }
  }
}

std::int64_t NextTimerDue() {
  std::int64_t next = kNever;
  for (const auto& entry : State().timers) next = std::min(next, entry.second.dueMs);
  return next;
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

// Nothing is queued: time passes until endMs at most (kNever: no end of the caller's), or until
// the next timer is due, with Qt's events handled meanwhile. On the system's clock that is a
// wait. A scripted clock moves on instead, but only once a look at Qt's pending events has
// brought nothing: *looked says that the caller has been round its loop since that look.
void LetTimePass(std::int64_t endMs, bool* looked) {
  const std::int64_t until = std::min(endMs, NextTimerDue());
  ScriptedClock* scripted = ScriptedLayerClock();
  if (scripted && until != kNever) {
    if (!*looked) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      *looked = true;
      return;
    }
    *looked = false;
    scripted->AdvanceTo(until);
    return;
  }
  // The system's clock, or nothing on a scripted one to move on to: a wait for Qt's events.
  if (until == kNever) {
    WaitForEvents(-1);
    return;
  }
  const std::int64_t left = std::max<std::int64_t>(until - LayerClock().NowMs(), 0);
  WaitForEvents(static_cast<int>(std::min<std::int64_t>(left, 0x7FFFFFFF)));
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
      it = State().timers.erase(it);
    } else {
      ++it;
    }
  }
}

// A timer set again starts its period over. The loops keep each timer's period to the
// millisecond of the layer's clock (they wake for the next timer due).
UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT periodMs) {
  EnsureApp();
  const std::int64_t period = std::max<UINT>(periodMs, 1);
  State().timers[std::make_pair(window, id)] = WindowTimer{period, LayerClock().NowMs() + period};
  WakeUp();
  return id == 0 ? 1 : id;
}

bool StopTimer(HWND window, UINT_PTR id) {
  auto found = State().timers.find(std::make_pair(window, id));
  if (found == State().timers.end()) return false;
  State().timers.erase(found);
  DropQueued(
      [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == window && m.wParam == id; });
  return true;
}

bool NextMessage(MSG* msg) {
  EnsureApp();
  bool looked = false;
  for (;;) {
    PostDueTimers();
    if (TakeQueued(msg)) return true;
    if (State().quit) {
      State().quit = false;
      *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(State().quitCode), 0};
      return false;
    }
    if (TakePaint(msg)) return true;
    LetTimePass(kNever, &looked);
  }
}

LRESULT Dispatch(const MSG& msg) {
  QtWindow* window = QtWindow::From(msg.hwnd);
  if (!window) return 0;
  return window->Send(msg.message, msg.wParam, msg.lParam);
}

bool RunLoop(int maxMs, const std::function<bool()>& done, bool stopAtQuit) {
  EnsureApp();
  const std::int64_t end = maxMs < 0 ? kNever : LayerClock().NowMs() + maxMs;
  bool looked = false;
  for (;;) {
    if (done && done()) return true;
    if (stopAtQuit && State().quit) return false;
    if (maxMs > 0 && LayerClock().NowMs() >= end) return false;
    PostDueTimers();
    MSG msg;
    if (TakeQueued(&msg) || TakePaint(&msg)) {
      Dispatch(msg);
      looked = false;
      continue;
    }
    if (maxMs == 0) {
      // What is pending now, Qt's events included, and no wait.
      if (looked) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      looked = true;
      continue;
    }
    LetTimePass(end, &looked);
  }
}

}  // namespace plat::qt
