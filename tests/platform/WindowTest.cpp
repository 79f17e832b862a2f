// Windows of a registered class: creation, sizes, painting into the retained image, the
// message loop, timers, menus, message boxes and cursors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/Gdi.h"
#include "platform/LastError.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "platform/Window.h"

namespace {

// Drives real windows through one recording window procedure and checks what it was told and what
// the window then shows. Creation and resizing reach the procedure directly, while commands,
// paints, timers and the mouse arrive only when a test pumps messages, so tests act, pump and then
// look. The procedure is a plain function and finds the current test's record through a global
// pointer that the fixture sets before each test and clears after it. Keyboard tests must first
// wait until the window is active. These numbers identify the menu items in commands and state
// queries.
constexpr UINT kOpen = 100, kStart = 101, kStats = 102, kHelp = 103;

// The last number of a popup row in kBar is the length of the table it points to, so an item added
// here needs the 3 there raised to 4.
const MenuItemTemplate kFileItems[] = {
    {0, kOpen, "&Open ...", nullptr, 0},
    {MF_SEPARATOR, 0, nullptr, nullptr, 0},
    {MF_GRAYED, kStart, "&Start", nullptr, 0},
};
const MenuItemTemplate kEvmItems[] = {{MF_CHECKED, kStats, "Enable Statistics", nullptr, 0}};
const MenuItemTemplate kHelpItems[] = {{0, kHelp, "&Help", nullptr, 0}};
const MenuItemTemplate kBar[] = {
    {MF_POPUP, 0, "&File", kFileItems, 3},
    {MF_POPUP, 0, "&EVM", kEvmItems, 1},
    {MF_POPUP | MF_RIGHTJUSTIFY, 0, "&Help", kHelpItems, 1},
};
const MenuTemplate kMenu = {kBar, 3};

// What the procedure saw.
struct Seen {
  // Holds each message before it is handled, so the order here is the order of arrival, also for
  // messages sent from inside another one's handling.
  std::vector<UINT> messages;
  std::vector<LPARAM> sizes;
  std::vector<WPARAM> commands;
  std::vector<WPARAM> timers;
  std::vector<MSG> mouse;  // the mouse messages, in order
  // A copy, because the structure WM_CREATE points to is good only during that message.
  CREATESTRUCTA create{};
  bool refuseCreate = false;
  bool closeInCreate = false;
  bool paintDraws = false;
};
// The branches below use this without a check, so it has to be set while a window of this class
// can get messages. The tests reset the record by assigning to it in place, which keeps this
// pointer good.
Seen* seen = nullptr;

LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (seen) seen->messages.push_back(message);
  switch (message) {
    case WM_CREATE:
      seen->create = *reinterpret_cast<CREATESTRUCTA*>(lParam);
      // The close is sent, not posted, so it enters this procedure again. The default handling
      // destroys the window, and WM_DESTROY is recorded before WM_CREATE has returned.
      if (seen->closeInCreate) SendMessageA(window, WM_CLOSE, 0, 0);
      // An answer of -1 to WM_CREATE makes CreateWindowExA give up and return null.
      return seen->refuseCreate ? -1 : 0;
    case WM_SIZE:
      seen->sizes.push_back(lParam);
      return 0;
    case WM_COMMAND:
      seen->commands.push_back(wParam);
      return 0;
    case WM_TIMER:
      seen->timers.push_back(wParam);
      return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MOUSEWHEEL:
      seen->mouse.push_back(MSG{window, message, wParam, lParam});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // Nothing is drawn, but the pair is needed: BeginPaint marks the area as painted and sends
      // the erase if one is due. Without it WM_PAINT would keep coming.
      BeginPaint(window, &paint);
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

class WindowTest : public ::testing::Test {
 protected:
  // Runs once, before the first test, and the class then serves all of them. The menu is
  // registered as "TESTMENU" and named as "TestMenu", so creation also relies on resource names
  // matching without regard to case. The class brush is black, which the tests of erasing look
  // for.
  static void SetUpTestSuite() {
    RegisterMenuResource("TESTMENU", &kMenu);
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TestProc;
    wc.hInstance = GetModuleInstance();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = CreateSolidBrush(PALETTERGB(0, 0, 0));
    wc.lpszMenuName = "TestMenu";
    wc.lpszClassName = "TestWindow";
    ASSERT_NE(RegisterClassExA(&wc), 0);
  }

  void SetUp() override { seen = &seen_; }
  // A test may have destroyed its window already, so the handle is asked about first. The window
  // goes while `seen` is still set, so its last messages have a record to go to.
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    test::ClearHooks();
    seen = nullptr;
  }

  // The class name is in lower case on purpose, since class names match without regard to case.
  // Only the newest window is remembered, so a test that makes several destroys each one before
  // the next, or TearDown would miss it. When creation fails, window_ becomes null.
  HWND Make(int width = 500, int height = 300) {
    window_ =
        CreateWindowExA(0, "testwindow", "Title", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                        width, height, nullptr, nullptr, GetModuleInstance(), &seen_);
    return window_;
  }

  // Shows the window and waits until it takes keys.
  void ShowActive() {
    ShowWindow(window_, SW_SHOW);
    ASSERT_TRUE(test::PumpMessages(5000, [this] { return test::WindowActive(window_); }));
  }

  Seen seen_;
  HWND window_ = nullptr;
};

// WM_SIZE carries the client width in the low word of lParam and the height in the high word. A
// window of 500 by 300 has a client area of the full 500, since no side frame is taken off, and a
// height between 250 and 300 once the menu bar has its rows.
TEST_F(WindowTest, CreationSendsCreateThenSizeOfTheClientArea) {
  ASSERT_NE(Make(500, 300), nullptr);
  ASSERT_GE(seen_.messages.size(), 2u);
  EXPECT_EQ(seen_.messages[0], WM_CREATE);
  EXPECT_EQ(seen_.create.lpCreateParams, &seen_);
  EXPECT_EQ(seen_.create.hInstance, GetModuleInstance());
  EXPECT_STREQ(seen_.create.lpszName, "Title");
  ASSERT_EQ(seen_.sizes.size(), 1u);
  RECT client;
  ASSERT_TRUE(GetClientRect(window_, &client));
  EXPECT_EQ(LOWORD(seen_.sizes[0]), client.right);
  EXPECT_EQ(HIWORD(seen_.sizes[0]), client.bottom);
  // The size given is the outer size; the menu bar takes some of it.
  RECT outer;
  ASSERT_TRUE(GetWindowRect(window_, &outer));
  EXPECT_EQ(outer.right - outer.left, 500);
  EXPECT_EQ(outer.bottom - outer.top, 300);
  EXPECT_EQ(client.right, 500);
  EXPECT_LT(client.bottom, 300);
  EXPECT_GT(client.bottom, 250);
}

// A size far beyond the desktop (a settings file edited by hand) gives a window no larger
// than the desktop and its frame, whose client area can still be drawn in.
TEST_F(WindowTest, AnOversizedWindowIsKeptToTheDesktop) {
  // WM_SIZE has only 16 bits for each side, and the low 16 bits of 0x100000 are all 0, so a height
  // let through unlimited would be reported as 0.
  ASSERT_NE(Make(0x7fffffff, 0x100000), nullptr);
  RECT desktop{};
  RECT outer{};
  GetWindowRect(GetDesktopWindow(), &desktop);
  GetWindowRect(window_, &outer);
  EXPECT_GT(outer.right - outer.left, 0);
  // The 64 pixels leave room for a frame around a client area as large as the desktop.
  EXPECT_LE(outer.right - outer.left, desktop.right - desktop.left + 64);
  EXPECT_LE(outer.bottom - outer.top, desktop.bottom - desktop.top + 64);
  // The limit must hold for a later resize as well as at creation.
  ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 0x40000000, 0x40000000, SWP_NOZORDER));
  GetWindowRect(window_, &outer);
  EXPECT_LE(outer.right - outer.left, desktop.right - desktop.left + 64);
  EXPECT_LE(outer.bottom - outer.top, desktop.bottom - desktop.top + 64);
  ASSERT_FALSE(seen_.sizes.empty());
  RECT client{};
  GetClientRect(window_, &client);
  EXPECT_EQ(LOWORD(seen_.sizes.back()), client.right);
  EXPECT_EQ(HIWORD(seen_.sizes.back()), client.bottom);
  HDC dc = GetDC(window_);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, white);
  Rectangle(dc, 0, 0, client.right, client.bottom);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  DeleteObject(white);
  // Rectangle leaves out its right and bottom edges and draws its outline just inside them, at
  // right - 1. Two pixels in is therefore the last one filled by the brush.
  EXPECT_EQ(test::WindowPixel(window_, client.right - 2, client.bottom - 2), RGB(255, 255, 255));
}

// A size of 0, 1 or 0xFFFFFFFF (a settings file edited by hand) gives a window in which the
// menu bar and a first line of text fit, whatever way it is set.
TEST_F(WindowTest, ATinyWindowKeepsRoomForItsMenuBarAndALineOfText) {
  const struct {
    int width, height;
  } cases[] = {{0, 0}, {1, 1}, {-1, -1}, {1, 300}, {500, 1}, {-1, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Each size is tried twice: given at creation, and set afterwards on a window of ordinary
    // size.
    for (bool byMove : {false, true}) {
      ASSERT_NE(byMove ? Make() : Make(c.width, c.height), nullptr);
      if (byMove) {
        ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, c.width, c.height, SWP_NOZORDER));
      }
      ShowWindow(window_, SW_SHOW);
      test::PumpMessages(20);
      RECT client{};
      GetClientRect(window_, &client);
      EXPECT_TRUE(test::MenuBarFits(window_));
      EXPECT_GE(client.bottom, 13);  // one line of the default font
      EXPECT_GE(client.right, 40);
      if (c.width > 100) {
        RECT outer{};
        GetWindowRect(window_, &outer);
        EXPECT_EQ(outer.right - outer.left, c.width);  // a sane size is kept as it is
      }
      DestroyWindow(window_);
      // Empties the record in place for the next window, whose messages would otherwise follow the
      // old ones.
      seen_ = Seen();
    }
  }
}

TEST_F(WindowTest, ResizeSendsSizeAndLeavesTheClientBlack) {
  ASSERT_NE(Make(), nullptr);
  HDC dc = GetDC(window_);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, white);
  Rectangle(dc, 0, 0, 50, 50);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  EXPECT_EQ(test::WindowPixel(window_, 10, 10), RGB(255, 255, 255));
  ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, 400, 250, SWP_NOZORDER));
  // The first size came from the creation, the second from this resize.
  ASSERT_EQ(seen_.sizes.size(), 2u);
  RECT client;
  GetClientRect(window_, &client);
  EXPECT_EQ(LOWORD(seen_.sizes[1]), 400);
  EXPECT_EQ(HIWORD(seen_.sizes[1]), client.bottom);
  // Read with no message pumped since the resize, so the white square was cleared within
  // SetWindowPos itself.
  EXPECT_EQ(test::WindowPixel(window_, 10, 10), RGB(0, 0, 0));
  DeleteObject(white);
}

TEST_F(WindowTest, EraseOnInvalidateFillsTheRetainedImageWithTheClassBrush) {
  ASSERT_NE(Make(), nullptr);
  // Looks through the whole record, so the record has to be cleared before each wait that is meant
  // to see a new paint.
  const auto painted = [&] {
    return std::find(seen_.messages.begin(), seen_.messages.end(), WM_PAINT) !=
           seen_.messages.end();
  };
  // The creation's own paint is waited out first. Left in the queue, it could erase the drawing
  // below or be taken for the paint that the test asks for.
  ASSERT_TRUE(test::PumpMessages(5000, painted));  // the first paint
  HDC dc = GetDC(window_);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, white);
  Rectangle(dc, 0, 0, 100, 100);
  SelectObject(dc, old);
  ReleaseDC(window_, dc);
  DeleteObject(white);
  // Painting alone keeps the drawing; an erase makes it black.
  seen_.messages.clear();
  // FALSE asks for a paint without an erase, so the white must still be there afterwards.
  InvalidateRect(window_, nullptr, FALSE);
  ASSERT_TRUE(test::PumpMessages(5000, painted));
  EXPECT_EQ(std::count(seen_.messages.begin(), seen_.messages.end(), WM_ERASEBKGND), 0);
  EXPECT_EQ(test::WindowPixel(window_, 50, 50), RGB(255, 255, 255));
  seen_.messages.clear();
  InvalidateRect(window_, nullptr, TRUE);
  EXPECT_EQ(test::WindowPixel(window_, 50, 50), RGB(255, 255, 255));  // not before the paint
  test::PumpMessages(1000, [&] { return test::WindowPixel(window_, 50, 50) == RGB(0, 0, 0); });
  EXPECT_EQ(test::WindowPixel(window_, 50, 50), RGB(0, 0, 0));
  ASSERT_GE(seen_.messages.size(), 2u);
  // The procedure records WM_PAINT on entry, and the erase is sent from within its BeginPaint, so
  // it comes second.
  EXPECT_EQ(seen_.messages[0], WM_PAINT);
  EXPECT_EQ(seen_.messages[1], WM_ERASEBKGND);
}

TEST_F(WindowTest, RefusedOrClosedCreationGivesNoWindow) {
  // Counting the live windows shows that a creation that failed left none behind, which the null
  // result alone would not tell.
  const int before = test::LiveWindowCount();
  seen_.refuseCreate = true;
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(test::LiveWindowCount(), before);
  // Also takes back refuseCreate, so the second creation can fail only through the close.
  seen_ = Seen{};
  seen_.closeInCreate = true;
  EXPECT_EQ(Make(), nullptr);
  ASSERT_FALSE(seen_.messages.empty());
  EXPECT_NE(std::find(seen_.messages.begin(), seen_.messages.end(), WM_DESTROY),
            seen_.messages.end());
  EXPECT_EQ(test::LiveWindowCount(), before);
  EXPECT_EQ(
      CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
      nullptr);
}

TEST_F(WindowTest, CloseDestroysByDefaultAndTheLoopEndsWithTheQuitCode) {
  ASSERT_NE(Make(), nullptr);
  test::PressCloseBox(window_);
  EXPECT_FALSE(IsWindow(window_));
  // WM_DESTROY is last, so nothing reached the procedure after the window was gone.
  EXPECT_EQ(seen_.messages.back(), WM_DESTROY);
  EXPECT_EQ(SendMessageA(window_, WM_GETTEXTLENGTH, 0, 0), 0);  // a stale handle is harmless
  PostMessageA(nullptr, WM_USER, 0, 0);
  PostQuitMessage(7);
  MSG msg;
  EXPECT_TRUE(GetMessageA(&msg, nullptr, 0, 0));  // posted messages come before the quit
  EXPECT_EQ(msg.message, WM_USER);
  EXPECT_FALSE(GetMessageA(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
  int code = -1;
  // A quit can be taken once, either by GetMessageA or by TakeQuit, and each of them uses it up
  // for the other.
  EXPECT_FALSE(test::TakeQuit(&code));  // taken by GetMessageA
  PostQuitMessage(3);
  EXPECT_TRUE(test::TakeQuit(&code));
  EXPECT_EQ(code, 3);
  EXPECT_FALSE(test::TakeQuit(&code));
}

TEST_F(WindowTest, PostedMessagesAreDispatchedAndSentOnesAnswerAtOnce) {
  ASSERT_NE(Make(), nullptr);
  PostMessageA(window_, WM_COMMAND, 42, 0);
  EXPECT_TRUE(seen_.commands.empty());
  MSG msg;
  // Other messages, such as the first paint, may be queued ahead, so each is dispatched until the
  // command has gone through.
  do {
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    DispatchMessageA(&msg);
  } while (msg.message != WM_COMMAND);
  ASSERT_EQ(seen_.commands.size(), 1u);
  EXPECT_EQ(seen_.commands[0], 42u);
  SetWindowTextA(window_, "Savro (10.0.0.5)");
  char title[8];
  // The buffer of 8 holds 7 characters and the null, so the title is cut to "Savro (" and 7 is
  // returned. The window keeps the full title, whose length is 16.
  EXPECT_EQ(GetWindowTextA(window_, title, sizeof title), 7);
  EXPECT_STREQ(title, "Savro (");
  EXPECT_EQ(SendMessageA(window_, WM_GETTEXTLENGTH, 0, 0), 16);
}

TEST_F(WindowTest, TimersTickThroughTheLoopAndStopWhenKilled) {
  ASSERT_NE(Make(), nullptr);
  ASSERT_EQ(SetTimer(window_, 1, 10, nullptr), 1u);
  EXPECT_TRUE(test::PumpMessages(5000, [&] { return seen_.timers.size() >= 3; }));
  EXPECT_EQ(seen_.timers[0], 1u);
  EXPECT_TRUE(KillTimer(window_, 1));
  // The second call fails because the first has already removed the timer.
  EXPECT_FALSE(KillTimer(window_, 1));
  const size_t ticks = seen_.timers.size();
  // Setting another timer and waiting for it shows that the first one stays quiet.
  SetTimer(window_, 2, 20, nullptr);
  EXPECT_TRUE(test::PumpMessages(5000, [&] { return seen_.timers.back() == 2u; }));
  // Counts timer 1 only from the position reached when it was killed. Waiting for a tick of timer
  // 2 proves that the loop was still delivering timers meanwhile.
  EXPECT_EQ(std::count(seen_.timers.begin() + static_cast<long>(ticks), seen_.timers.end(), 1u), 0);
  KillTimer(window_, 2);
}

TEST_F(WindowTest, MenuItemsAreFoundByIdentifierWithTheirStates) {
  ASSERT_NE(Make(), nullptr);
  HMENU menu = GetMenu(window_);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(GetMenuState(menu, kOpen, MF_BYCOMMAND), MF_ENABLED);
  EXPECT_EQ(GetMenuState(menu, kStart, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(menu, kStats, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, 999, MF_BYCOMMAND), kMenuItemMissing);
  // Each setter returns the state from before the call, and only its own half of it: kOpen is
  // grayed by the time it is checked, yet CheckMenuItem answers just MF_UNCHECKED.
  EXPECT_EQ(EnableMenuItem(menu, kStart, MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(menu, kOpen, MF_GRAYED), MF_ENABLED);
  EXPECT_EQ(CheckMenuItem(menu, kStats, MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(menu, kOpen, MF_CHECKED), MF_UNCHECKED);
  // The two properties are kept apart and come back as combined bits. An item that is enabled and
  // unchecked gives 0.
  EXPECT_EQ(GetMenuState(menu, kOpen, MF_BYCOMMAND), MF_GRAYED | MF_CHECKED);
  EXPECT_EQ(GetMenuState(menu, kStats, MF_BYCOMMAND), 0u);
  EXPECT_EQ(EnableMenuItem(menu, 999, MF_GRAYED), kMenuItemMissing);
  EXPECT_EQ(test::MenuItemText(window_, kOpen), "&Open ...");
  EXPECT_TRUE(test::MenuItemRightJustified(window_, kHelp));
  EXPECT_FALSE(test::MenuItemRightJustified(window_, kOpen));
}

TEST_F(WindowTest, ChosenItemsPostTheirCommandAndGrayedOnesDoNothing) {
  ASSERT_NE(Make(), nullptr);
  // A grayed item is refused at once, so there is nothing to wait for.
  EXPECT_FALSE(test::ChooseMenuItem(window_, kStart));
  ASSERT_TRUE(test::ChooseMenuItem(window_, kStats));
  // The command is posted, so it reaches the procedure only once messages are pumped.
  EXPECT_TRUE(test::PumpMessages(2000, [&] { return !seen_.commands.empty(); }));
  EXPECT_EQ(seen_.commands, std::vector<WPARAM>{kStats});
  // Choosing a checked item does not change its check: the program does.
  EXPECT_EQ(GetMenuState(GetMenu(window_), kStats, MF_BYCOMMAND), MF_CHECKED);
}

TEST_F(WindowTest, MessageBoxesGoToTheHook) {
  std::vector<test::MessageBoxCall> calls;
  // The hook's answer becomes the result of MessageBoxA, so no box waits for a person.
  test::SetMessageBoxHook([&](const test::MessageBoxCall& call) {
    calls.push_back(call);
    return IDOK;
  });
  ASSERT_NE(Make(), nullptr);
  EXPECT_EQ(MessageBoxA(window_, "Lost ftp connection to the modem.", "Savro", MB_ICONINFORMATION),
            IDOK);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].owner, window_);
  EXPECT_EQ(calls[0].text, "Lost ftp connection to the modem.");
  EXPECT_EQ(calls[0].caption, "Savro");
  EXPECT_EQ(calls[0].type, MB_ICONINFORMATION);
}

TEST_F(WindowTest, CursorsAndIcons) {
  EXPECT_STREQ(test::CurrentCursorName(), "IDC_ARROW");
  HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  EXPECT_STREQ(test::CurrentCursorName(), "IDC_WAIT");
  // SetCursor returns the cursor it replaces, here the wait cursor, and not the one just set.
  EXPECT_NE(SetCursor(arrow), arrow);
  EXPECT_STREQ(test::CurrentCursorName(), "IDC_ARROW");

  // Static, so the pixels and the template outlast the test in which they are registered.
  static const std::uint32_t pixels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  static const IconTemplate icon = {2, 2, pixels};
  RegisterIconResource("TESTICON", &icon);
  ASSERT_NE(Make(), nullptr);
  void* big = LoadImageA(GetModuleInstance(), "TestIcon", IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                         GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  // WM_SETICON answers with the icon it replaces: none the first time, this same one the second.
  EXPECT_EQ(SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)),
            reinterpret_cast<LRESULT>(big));
  EXPECT_EQ(LoadImageA(GetModuleInstance(), "NoIcon", IMAGE_ICON, 16, 16, 0), nullptr);
}

TEST_F(WindowTest, ClassesAreUniqueUntilUnregistered) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = TestProc;
  wc.lpszClassName = "TESTWINDOW";
  // The name differs from the fixture's class only in case and is still taken.
  EXPECT_EQ(RegisterClassExA(&wc), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  wc.lpszClassName = "Another";
  EXPECT_NE(RegisterClassExA(&wc), 0);
  // Unregistering under another case frees the name, which the next registration shows. The last
  // call leaves no class behind for other tests.
  EXPECT_TRUE(UnregisterClassA("ANOTHER", nullptr));
  EXPECT_NE(RegisterClassExA(&wc), 0);
  EXPECT_TRUE(UnregisterClassA("Another", nullptr));
}

TEST(Sleeping, SleepPumpingHandlesTimersAndEnds) {
  int ticks = 0;
  // The procedure below has to be a plain function pointer, so its lambda can capture nothing. It
  // reaches the local count through this static pointer instead.
  static int* counter = nullptr;
  counter = &ticks;
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_TIMER) ++*counter;
    return DefWindowProcA(w, m, wp, lp);
  };
  wc.lpszClassName = "SleepWindow";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND window =
      CreateWindowExA(0, "SleepWindow", "", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  SetTimer(window, 5, 10, nullptr);
  // Waits for as many as 100 rounds of 50 ms, about 5 seconds, and stops at the first tick, so a
  // slow machine does not fail the test.
  for (int round = 0; round < 100 && ticks == 0; ++round) SleepPumping(50);
  EXPECT_GT(ticks, 0);
  const int before = ticks;
  // 30 ms is three periods of the 10 ms timer, so ticks would show if this handled messages.
  Sleep(30);  // blocks: nothing is handled meanwhile
  EXPECT_EQ(ticks, before);
  DestroyWindow(window);
  UnregisterClassA("SleepWindow", nullptr);
}

}  // namespace

namespace {

// Keys and clicks as a person gives them: "alt" alone, "alt+f", "f10", "esc", "click" (on the
// client area), "left", "right" or a plain letter.
void Act(HWND window, const std::string& step) {
  if (step == "alt") {
    test::PressKey(window, test::VK_MENU);
  } else if (step.rfind("alt+", 0) == 0) {
    // Letter keys go by their capital, and the letter stands after the four characters of "alt+",
    // so "alt+f" presses F with Alt held.
    test::PressKey(window, static_cast<UINT>(std::toupper(step[4])), test::kAltKey);
  } else if (step == "f10") {
    test::PressKey(window, test::VK_F10);
  } else if (step == "esc") {
    test::PressKey(window, test::VK_ESCAPE);
  } else if (step == "click") {
    test::ClickAt(window, 100, 100);
  } else if (step == "left") {
    test::PressKey(window, test::VK_LEFT);
  } else if (step == "right") {
    test::PressKey(window, test::VK_RIGHT);
  } else {
    // Any step not named above is taken for a letter, and only its first character counts, so a
    // misspelt name would press a wrong key without an error.
    test::PressKey(window, static_cast<UINT>(std::toupper(step[0])));
  }
  // Lets the window take this step before the next, since what a key does depends on whether a
  // menu is open by then.
  test::PumpMessages(20);
}

// The window has no accelerators: plain letters in the client area do nothing. The menu bar
// takes Alt with a letter, F10, and Alt alone (its keyboard mode, where letters pick menus),
// and leaves its keyboard mode once the menu is closed, so that letters do nothing again.
TEST_F(WindowTest, KeysReachTheMenuOnlyThroughAltAndF10) {
  // Each row is a run of steps and the commands it must cause. F10 opens the first menu at once,
  // so "o" after it runs Open, while Alt alone needs "f" first. An Escape closes an open menu and
  // a second one leaves the keyboard mode; a click leaves both in one step.
  const struct {
    std::vector<std::string> steps;
    std::vector<WPARAM> commands;
  } cases[] = {
      {{"f", "o", "e"}, {}},
      {{"alt+f", "esc", "esc"}, {}},
      {{"alt+f", "esc", "click"}, {}},
      {{"alt+f", "click"}, {}},
      {{"alt+f", "o"}, {kOpen}},
      {{"alt+e", "esc", "esc", "click"}, {}},
      {{"alt", "esc"}, {}},
      {{"alt", "click"}, {}},
      {{"alt", "f", "o"}, {kOpen}},
      {{"f10", "esc", "esc"}, {}},
      {{"f10", "o"}, {kOpen}},
      {{"f10", "click"}, {}},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& step : c.steps) trace += step + " ";
    SCOPED_TRACE(trace);
    ASSERT_NE(Make(500, 300), nullptr);
    ShowActive();
    for (const auto& step : c.steps) Act(window_, step);
    EXPECT_EQ(seen_.commands, c.commands);
    EXPECT_FALSE(test::MenuOpen(window_));
    EXPECT_FALSE(test::MenuBarActive(window_));
    // Tried once the menu is closed, with the letters of all three titles and of the Open item.
    // The list of commands must stay as it was.
    for (const char* letter : {"f", "o", "e", "h"}) Act(window_, letter);
    EXPECT_EQ(seen_.commands, c.commands) << "a plain letter ran a menu command";
    EXPECT_FALSE(test::MenuOpen(window_)) << "a plain letter opened a menu";
    DestroyWindow(window_);
    // Without this the commands of one case would be counted again in the next.
    seen_ = Seen();
  }
}

TEST_F(WindowTest, AltAloneAndF10OpenTheMenuBarToTheKeyboard) {
  ASSERT_NE(Make(500, 300), nullptr);
  ShowActive();
  // Alt alone highlights a title without opening its menu, so one Escape is enough to leave. F10
  // also opens the menu, and leaving then takes two.
  Act(window_, "alt");
  EXPECT_TRUE(test::MenuBarActive(window_));
  EXPECT_FALSE(test::MenuOpen(window_));
  Act(window_, "esc");
  EXPECT_FALSE(test::MenuBarActive(window_));
  Act(window_, "f10");
  EXPECT_TRUE(test::MenuOpen(window_));
  Act(window_, "esc");
  EXPECT_FALSE(test::MenuOpen(window_));
  EXPECT_TRUE(test::MenuBarActive(window_));
  Act(window_, "esc");
  EXPECT_FALSE(test::MenuBarActive(window_));
}

// The keyboard mode reaches every title, Help among them: Alt alone then H opens Help, and
// Left and Right go round every title, wrapping at the ends.
TEST_F(WindowTest, TheKeyboardModeReachesEveryTitleHelpAmongThem) {
  // The titles stand in the order File, EVM, Help. Alt starts on File, so one step left wraps to
  // Help and three steps right come back to File. After F10 a menu is open, and moving sideways
  // opens the neighbour's menu instead.
  const struct {
    std::vector<std::string> steps;
    std::string highlighted;
    bool open;
  } cases[] = {
      {{"alt"}, "&File", false},
      {{"alt", "right"}, "&EVM", false},
      {{"alt", "right", "right"}, "&Help", false},
      {{"alt", "right", "right", "right"}, "&File", false},
      {{"alt", "left"}, "&Help", false},
      {{"alt", "left", "left"}, "&EVM", false},
      {{"alt", "h"}, "&Help", true},
      {{"f10", "left"}, "&Help", true},
      {{"f10", "right", "right"}, "&Help", true},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& step : c.steps) trace += step + " ";
    SCOPED_TRACE(trace);
    ASSERT_NE(Make(500, 300), nullptr);
    ShowActive();
    for (const auto& step : c.steps) Act(window_, step);
    EXPECT_EQ(test::HighlightedMenuTitle(window_), c.highlighted);
    EXPECT_EQ(test::MenuOpen(window_), c.open);
    DestroyWindow(window_);
    seen_ = Seen();
  }
}

TEST_F(WindowTest, AltThenHThenTheItemsLetterRunsHelp) {
  ASSERT_NE(Make(500, 300), nullptr);
  ShowActive();
  // The first "h" opens the Help menu by its title, the second picks the item in it, which has the
  // same letter.
  for (const char* step : {"alt", "h", "h"}) Act(window_, step);
  ASSERT_TRUE(test::PumpMessages(1000, [this] { return !seen_.commands.empty(); }));
  EXPECT_EQ(seen_.commands, std::vector<WPARAM>{kHelp});
  EXPECT_FALSE(test::MenuOpen(window_));
}

// The highlighted title looks unlike the others; Help sits at the right end of the one bar,
// also after the window is made narrower or wider.
TEST_F(WindowTest, TheHighlightedTitleShowsAndHelpStaysAtTheRightEnd) {
  ASSERT_NE(Make(500, 300), nullptr);
  ShowActive();
  // Taken before any key is pressed, as the colour of a title that is not highlighted.
  const COLORREF plain = test::MenuTitleBackground(window_, "&EVM");
  EXPECT_EQ(test::MenuTitleBackground(window_, "&Help"), plain);
  // Alt highlights File, and one step left wraps round to Help.
  for (const char* step : {"alt", "left"}) Act(window_, step);
  ASSERT_EQ(test::HighlightedMenuTitle(window_), "&Help");
  EXPECT_NE(test::MenuTitleBackground(window_, "&Help"), plain);
  EXPECT_EQ(test::MenuTitleBackground(window_, "&EVM"), plain);
  // No menu is open, so a single Escape leaves the keyboard mode before the widths are tried.
  test::PressKey(window_, test::VK_ESCAPE);
  test::PumpMessages(20);
  for (int width : {500, 260, 900}) {
    SCOPED_TRACE(width);
    // SWP_NOMOVE makes the two zeros for the position count for nothing, so only the size changes.
    ASSERT_TRUE(SetWindowPos(window_, nullptr, 0, 0, width, 300, SWP_NOZORDER | SWP_NOMOVE));
    test::PumpMessages(20);
    const RECT help = test::MenuTitleRect(window_, "&Help");
    const RECT evm = test::MenuTitleRect(window_, "&EVM");
    // The title must end within 12 pixels of the bar's right end, and the next check keeps it
    // clear of the title before it.
    EXPECT_GT(help.right, test::MenuBarWidth(window_) - 12);
    EXPECT_GT(help.left, evm.right);
    EXPECT_EQ(help.top, evm.top);  // one row
    EXPECT_TRUE(test::MenuBarFits(window_));
  }
}

// The cast to an unsigned type keeps a negative lParam from bringing its sign into the word that
// is cut out.
WORD Low(LPARAM v) { return LOWORD(static_cast<std::uintptr_t>(v)); }
WORD High(LPARAM v) { return HIWORD(static_cast<std::uintptr_t>(v)); }

// The left button and the pointer's moves over the client area come as the mouse messages
// with the client point; of several moves queued only the newest is kept.
TEST_F(WindowTest, TheMouseOverTheClientAreaPostsTheMouseMessages) {
  ASSERT_NE(Make(500, 300), nullptr);
  ShowActive();
  test::DragMouse(window_, 40, 50, 140, 90, 4);
  ASSERT_TRUE(test::PumpMessages(
      1000, [this] { return !seen_.mouse.empty() && seen_.mouse.back().message == WM_LBUTTONUP; }));
  // Queued moves may be merged, so the least to expect is the press, one move and the release.
  ASSERT_GE(seen_.mouse.size(), 3u);
  std::vector<MSG> buttons;
  for (const MSG& m : seen_.mouse) {
    if (m.message != WM_MOUSEMOVE) buttons.push_back(m);
  }
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(Low(buttons[0].lParam), 40);
  EXPECT_EQ(High(buttons[0].lParam), 50);
  EXPECT_EQ(buttons[0].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(buttons[1].message, WM_LBUTTONUP);
  EXPECT_EQ(Low(buttons[1].lParam), 140);
  EXPECT_EQ(High(buttons[1].lParam), 90);
  // The release reports the buttons as they are after it, so the left one is no longer set.
  EXPECT_EQ(buttons[1].wParam & MK_LBUTTON, 0u);
  // The last move before the release is at the end point, with the button held.
  const MSG& lastMove = seen_.mouse[seen_.mouse.size() - 2];
  EXPECT_EQ(lastMove.message, WM_MOUSEMOVE);
  EXPECT_EQ(Low(lastMove.lParam), 140);
  EXPECT_EQ(High(lastMove.lParam), 90);
  EXPECT_EQ(lastMove.wParam & MK_LBUTTON, MK_LBUTTON);

  seen_.mouse.clear();
  for (int x : {10, 20, 30}) test::MoveMouse(window_, x, 15);  // three moves, nothing handled
  ASSERT_TRUE(test::PumpMessages(1000, [this] { return !seen_.mouse.empty(); }));
  // Pumps on after the first move, so that a second one left in the queue would show in the count
  // below.
  test::PumpMessages(20);
  ASSERT_EQ(seen_.mouse.size(), 1u);
  EXPECT_EQ(seen_.mouse[0].message, WM_MOUSEMOVE);
  EXPECT_EQ(Low(seen_.mouse[0].lParam), 30);
  EXPECT_EQ(High(seen_.mouse[0].lParam), 15);
  EXPECT_EQ(seen_.mouse[0].wParam & MK_LBUTTON, 0u);
}

// The wheel's turn in the high word of wParam, signed, and the screen point, which
// ScreenToClient takes back to the client point.
TEST_F(WindowTest, TheWheelPostsItsTurnAndTheScreenPoint) {
  ASSERT_NE(Make(500, 300), nullptr);
  ShowActive();
  test::TurnWheel(window_, 120, 80, WHEEL_DELTA);
  test::TurnWheel(window_, 30, 40, -2 * WHEEL_DELTA);
  ASSERT_TRUE(test::PumpMessages(1000, [this] { return seen_.mouse.size() >= 2; }));
  // Unlike moves, turns of the wheel are not merged: both arrive, in the order given.
  ASSERT_EQ(seen_.mouse.size(), 2u);
  const struct {
    int turn, x, y;
  } expected[] = {{WHEEL_DELTA, 120, 80}, {-2 * WHEEL_DELTA, 30, 40}};
  for (int k = 0; k < 2; ++k) {
    const MSG& m = seen_.mouse[static_cast<std::size_t>(k)];
    EXPECT_EQ(m.message, WM_MOUSEWHEEL);
    // The cast to short brings the sign back. Two notches down are -240, which travel in the word
    // as 0xFF10, or 65296 if read unsigned.
    EXPECT_EQ(static_cast<short>(HIWORD(m.wParam)), expected[k].turn);
    // The screen point is read as signed too, since a window may lie left of or above the screen's
    // origin.
    POINT point{static_cast<short>(Low(m.lParam)), static_cast<short>(High(m.lParam))};
    ASSERT_TRUE(ScreenToClient(window_, &point));
    EXPECT_EQ(point.x, expected[k].x);
    EXPECT_EQ(point.y, expected[k].y);
  }
}

}  // namespace
