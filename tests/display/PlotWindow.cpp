/*
 * Builds a visible window whose client area has exactly the size asked for, attaches a scope to
 * it, and renders reference text off screen for pixel comparison. The constructor registers the
 * class once, creates and shows the window, corrects its size and only then creates the scope; the
 * destructor goes the opposite way.
 */
#include "PlotWindow.h"

#include <cstring>

namespace {

constexpr char kClassName[] = "ScopeDrawTest";

LRESULT PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

void RegisterOnce() {
  static bool registered = false;
  if (registered) return;
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_VREDRAW | CS_HREDRAW;
  windowClass.lpfnWndProc = PlainProc;
  windowClass.hInstance = GetModuleInstance();
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));
  windowClass.lpszClassName = kClassName;
  // On failure this returns with `registered` still false, so the next PlotWindow tries again.
  ASSERT_NE(RegisterClassExA(&windowClass), 0);
  registered = true;
}

bool ClientIs(HWND window, int width, int height) {
  RECT client{};
  GetClientRect(window, &client);
  return client.right - client.left == width && client.bottom - client.top == height;
}

// The outer size that gives the client size asked for: the frame around the client is
// whatever the window system adds.
void SetClientSize(HWND window, int width, int height) {
  RECT outer{};
  RECT client{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &client);
  // For example, an outer width of 600 with a client width of 584 gives a frame of 16, so a
  // 600-pixel client needs an outer width of 616.
  const int frameX = (outer.right - outer.left) - (client.right - client.left);
  const int frameY = (outer.bottom - outer.top) - (client.bottom - client.top);
  SetWindowPos(window, nullptr, 0, 0, width + frameX, height + frameY, SWP_NOZORDER);
  // The new size may arrive later, so messages are pumped until the client area matches. The
  // constructor checks the outcome.
  plat::test::PumpMessages(2000, [&] { return ClientIs(window, width, height); });
}

}  // namespace

PlotWindow::PlotWindow(int clientWidth, int clientHeight) : window(nullptr) {
  RegisterOnce();
  window =
      CreateWindowExA(0, kClassName, "plot", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                      clientWidth, clientHeight, nullptr, nullptr, GetModuleInstance(), nullptr);
  ShowWindow(window, SW_SHOW);
  SetClientSize(window, clientWidth, clientHeight);
  EXPECT_TRUE(ClientIs(window, clientWidth, clientHeight));
  scope = std::make_unique<CScope>(window);
  // Set by hand because PlainProc passes no size messages on to the scope.
  scope->clientWidth = clientWidth;
  scope->clientHeight = clientHeight;
}

PlotWindow::~PlotWindow() {
  // Released explicitly, since the member would otherwise be destroyed after the body, when its
  // window is already gone.
  scope.reset();
  DestroyWindow(window);
}

HDC ReferenceText(int width, const char* text, COLORREF textColour, COLORREF background, int* left,
                  int* textWidth) {
  HDC dc = CreateImageDC(width, 16);
  // The outline takes the background colour too, so Rectangle leaves no visible border.
  HPEN pen = CreatePen(PS_SOLID, 0, background);
  HBRUSH brush = CreateSolidBrush(background);
  HGDIOBJ keptPen = SelectObject(dc, pen);
  HGDIOBJ keptBrush = SelectObject(dc, brush);
  Rectangle(dc, 0, 0, width, 16);
  SIZE size{};
  const int length = static_cast<int>(std::strlen(text));
  // Each half is truncated separately: width 600 and text 101 give 300 - 50 = 250, where (600 -
  // 101) / 2 would give 249.
  GetTextExtentPoint32A(dc, text, length, &size);
  *left = width / 2 - size.cx / 2;
  *textWidth = size.cx;
  SetTextColor(dc, textColour);
  SetBkColor(dc, background);
  TextOutA(dc, *left, 0, text, length);
  // The returned context outlives the pen and brush, so its original objects go back in before
  // these are deleted.
  SelectObject(dc, keptPen);
  SelectObject(dc, keptBrush);
  DeleteObject(pen);
  DeleteObject(brush);
  return dc;
}
