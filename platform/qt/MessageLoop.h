#pragma once
// The layer's message queue and loops. Posted messages (PostMessageA, menu commands, timer
// ticks) wait in one queue; when it is empty, a window with an invalid area gets WM_PAINT, as
// a window system does. Qt's own events (input, window-system events) are handled while a loop
// waits. Every loop of the layer (GetMessageA, modal dialogs, message boxes, SleepPumping,
// PumpMessages) takes messages from the same queue, so timers keep ticking inside all of them.
#include <functional>

#include "platform/Window.h"

namespace plat::qt {

class QtWindow;

void PostToQueue(const MSG& msg);
// Posts, or replaces the last message queued when it is the same message to the same window
// (as a window system keeps only the newest WM_MOUSEMOVE).
void PostReplacingLast(const MSG& msg);
void PostQuit(int exitCode);
// Drops a destroyed window's queued messages and timers.
void ForgetWindow(QtWindow* window);

UINT_PTR StartTimer(HWND window, UINT_PTR id, UINT periodMs);
bool StopTimer(HWND window, UINT_PTR id);

// The next message: a queued one, else WM_QUIT once quit was asked for (returns false), else a
// WM_PAINT; waits for Qt events meanwhile.
bool NextMessage(MSG* msg);
LRESULT Dispatch(const MSG& msg);

// Runs the loop until `done` holds or maxMs has passed (maxMs < 0: no time limit; 0: until
// nothing is pending, without waiting), dispatching every message but WM_QUIT, which stays
// pending. Returns whether `done` held. It also returns when quit was asked for and
// stopAtQuit is set.
bool RunLoop(int maxMs, const std::function<bool()>& done, bool stopAtQuit);
bool QuitPending();
bool TakeQuitRequest(int* exitCode);

}  // namespace plat::qt
