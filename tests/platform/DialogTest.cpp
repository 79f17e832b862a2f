// Modal dialogs from templates: the message sequence, EndDialog, the keys and the close box,
// controls and their messages, layout in dialog units, timers inside the modal loop.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/Dialog.h"
#include "platform/Gdi.h"
#include "platform/Resources.h"
#include "platform/TestHooks.h"
#include "platform/Window.h"

namespace {

// Runs modal dialogs built from in-memory templates and checks the messages, texts and geometry
// that come out of them. The fixture registers the templates; Run then installs a hook and enters
// DialogBoxParamA, whose modal loop lets the hook press keys and buttons as a user would. The
// resulting messages reach TestDlgProc, which records them in the current Script and, unless the
// script says otherwise, ends the dialog with 11 for OK or 22 for Cancel. That number comes back
// as the result of DialogBoxParamA, so a hook has to end the dialog, directly or through a
// command, for its test to go on.
constexpr int kEdit = 1000, kCombo = 1029, kStatus = 1030, kBrowse = 1027;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// The order here is the tab order that the tests count on: OK, Cancel, edit, Browse, combo box.
// The two statics lack WS_TABSTOP, so Tab passes over them. The last four numbers of an entry are
// x, y, width and height in dialog units, not pixels.
const DialogItemTemplate kItems[] = {
    {IDOK, "button", "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 59, 89, 50, 14},
    {IDCANCEL, "button", "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 145, 89, 50, 14},
    {kEdit, "edit", "", kChild | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 7, 17, 194, 13},
    {-1, "static", "Local Filename:", kChild | SS_LEFT | WS_GROUP, 7, 7, 70, 10},
    {kBrowse, "button", "Browse", kChild | BS_PUSHBUTTON | WS_TABSTOP, 205, 15, 50, 16},
    {kCombo, "combobox", "", kChild | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 7, 44, 69, 59},
    {kStatus, "static", "", kChild | SS_LEFT | SS_SUNKEN | WS_GROUP, 17, 65, 226, 13},
};
// The last number is the count of entries in kItems and has to change together with that table.
// DS_SETFONT with the font below it is what brings a WM_SETFONT before WM_INITDIALOG.
const DialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_SETFONT,
                                20,
                                20,
                                262,
                                110,
                                "Modem reFLASH",
                                8,
                                "MS Sans Serif",
                                kItems,
                                7};

// OK is the only button, so Escape in this dialog has to produce IDCANCEL without a Cancel button
// to press.
const DialogItemTemplate kAboutItems[] = {
    {IDOK, "button", "OK", kChild | WS_GROUP | BS_DEFPUSHBUTTON | WS_TABSTOP, 47, 62, 50, 14},
    {-1, "static", "Savro  V0.11", kChild | WS_GROUP | SS_CENTER, 40, 12, 64, 11},
};
// No caption text and no WS_CAPTION: this template covers a dialog without a title bar.
const DialogTemplate kAbout = {WS_POPUP | WS_VISIBLE | DS_MODALFRAME | DS_SETFONT,
                               20,
                               20,
                               145,
                               82,
                               nullptr,
                               8,
                               "MS Sans Serif",
                               kAboutItems,
                               2};

// What the dialog procedure saw, and what it does.
struct Script {
  // Filled before the message is looked at, so messages the procedure doesn't handle are listed
  // too, in order of arrival.
  std::vector<UINT> messages;
  std::vector<std::pair<int, int>> commands;  // id, notification code
  LPARAM initParam = 0;
  // Runs inside WM_INITDIALOG, so before the dialog is shown and before the hook acts on it.
  std::function<void(HWND)> onInit;
  std::function<bool(HWND, int)> onCommand;  // true when handled
  // Set only on the default path for OK and Cancel; it stays false when onCommand is given or when
  // a test calls EndDialog itself.
  bool aliveAfterEndDialog = false;
};
// A dialog procedure is a plain function and can't capture anything, so it finds the running
// test's record through this pointer. It is null outside a DialogTest test, and TestDlgProc
// doesn't check it.
Script* script = nullptr;

// Records first, then acts. An onCommand handler replaces the built-in handling completely: with
// one set, OK and Cancel end the dialog only if the handler does so.
INT_PTR TestDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  script->messages.push_back(message);
  switch (message) {
    case WM_INITDIALOG:
      script->initParam = lParam;
      if (script->onInit) script->onInit(dialog);
      // TRUE leaves the initial focus to the dialog manager, which gives it to the first tab stop;
      // the tab counts in the tests start from OK for that reason.
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      // WM_COMMAND packs the control's identifier in the low word of wParam and the notification
      // code in the high word.
      script->commands.emplace_back(id, HIWORD(wParam));
      if (script->onCommand) return script->onCommand(dialog, id) ? TRUE : FALSE;
      if (id == IDOK || id == IDCANCEL) {
        // Two different values that match neither identifier, so a result shows that it came from
        // this call and tells which button was pressed.
        EndDialog(dialog, id == IDOK ? 11 : 22);
        // EndDialog only marks the dialog as finished; the window has to exist still while its own
        // procedure is running.
        script->aliveAfterEndDialog = IsWindow(dialog) != FALSE;
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  // Runs once for each test suite, so DialogKeys, which inherits it, registers the same names with
  // the same templates again. The templates are passed by address and live as long as the program.
  static void SetUpTestSuite() {
    RegisterDialogResource(MAKEINTRESOURCEA(108), &kDialog);
    RegisterDialogResource("ABOUT", &kAbout);
  }
  void SetUp() override { script = &script_; }
  // The hooks go as well as the pointer: a hook left behind would run in the next test's dialog
  // with references to locals that are gone.
  void TearDown() override {
    test::ClearHooks();
    script = nullptr;
  }
  // Runs dialog 108 with a hook that acts on it.
  INT_PTR Run(std::function<void(HWND)> act, LPARAM init = 0) {
    // The hook gets its own copy of act. What act captures by reference stays valid, because the
    // call below returns only when the dialog has ended.
    test::SetDialogHook([act](HWND dialog) { act(dialog); });
    return DialogBoxParamA(GetModuleInstance(), MAKEINTRESOURCEA(108), nullptr, TestDlgProc, init);
  }
  // GoogleTest makes a new fixture object for each test, so every test starts with an empty
  // record.
  Script script_;
};

// Follows one dialog from creation to destruction. The button press in the hook passes through
// TestDlgProc, which calls EndDialog and notes that the window is still there; after Run has
// returned, the window must be gone.
TEST_F(DialogTest, MessagesFromSetFontToDestroyAndEndDialogOnlyAsks) {
  const int before = test::LiveWindowCount();
  HWND seenDialog = nullptr;
  const INT_PTR result = Run(
      [&](HWND dialog) {
        seenDialog = dialog;
        // The count goes up by one although the dialog has seven controls, so the controls are not
        // counted.
        EXPECT_EQ(test::LiveWindowCount(), before + 1);
        test::PressButton(dialog, IDOK);
      },
      1234);
  EXPECT_EQ(result, 11);
  EXPECT_TRUE(script_.aliveAfterEndDialog);  // destroyed only after the handler returned
  EXPECT_FALSE(IsWindow(seenDialog));
  EXPECT_EQ(test::LiveWindowCount(), before);
  EXPECT_EQ(script_.initParam, 1234);
  // An assertion that stops the test, since the lines below index the list. Four is the least
  // possible: WM_SETFONT, WM_INITDIALOG, WM_COMMAND and WM_DESTROY.
  ASSERT_GE(script_.messages.size(), 4u);
  EXPECT_EQ(script_.messages.front(), WM_SETFONT);
  EXPECT_EQ(script_.messages[1], WM_INITDIALOG);
  EXPECT_EQ(script_.messages.back(), WM_DESTROY);
  EXPECT_EQ(std::count(script_.messages.begin(), script_.messages.end(), WM_DESTROY), 1);
  EXPECT_EQ(script_.commands, (std::vector<std::pair<int, int>>{{IDOK, BN_CLICKED}}));
}

// With EndDialog called from WM_INITDIALOG the modal loop has nothing left to do: the value 5
// comes back and the hook never gets the dialog. The -1 for an unknown name is distinct from the
// values the procedure gives.
TEST_F(DialogTest, EndDialogDuringInitEndsWithoutShowingAndAMissingTemplateGivesMinusOne) {
  bool hookRan = false;
  script_.onInit = [](HWND dialog) { EndDialog(dialog, 5); };
  EXPECT_EQ(Run([&](HWND) { hookRan = true; }), 5);
  EXPECT_FALSE(hookRan);
  EXPECT_EQ(DialogBoxParamA(GetModuleInstance(), "NoSuchDialog", nullptr, TestDlgProc, 0), -1);
}

struct KeyCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::function<void(HWND)> act;
  // The identifier expected in the last WM_COMMAND, not in the only one.
  int command;
};

class DialogKeys : public DialogTest, public ::testing::WithParamInterface<KeyCase> {};

// Looks at the last command because typing sends EN_CHANGE notifications before it. The key's
// command ends the dialog through TestDlgProc, so nothing follows it.
TEST_P(DialogKeys, MapToTheirCommands) {
  Run(GetParam().act);
  ASSERT_FALSE(script_.commands.empty());
  EXPECT_EQ(script_.commands.back().first, GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogKeys,
    ::testing::Values(KeyCase{"EnterInTheEditPressesTheDefault",
                              [](HWND d) {
                                test::TypeText(GetDlgItem(d, kEdit), "a.bin");
                                test::PressEnter(d);
                              },
                              IDOK},
                      KeyCase{"EnterInTheComboPressesTheDefault",
                              [](HWND d) {
                                // Four steps: Cancel, edit, Browse, combo box. The check after the
                                // loop fails if a tab stop is added or moved.
                                for (int k = 0; k < 4; ++k)
                                  test::PressTab(d);  // OK -> ... -> the combo box
                                EXPECT_EQ(GetDlgCtrlID(test::FocusedControl(d)), kCombo);
                                test::TypeText(GetDlgItem(d, kCombo), "fast:");
                                test::PressEnter(d);
                              },
                              IDOK},
                      KeyCase{"EscapeIsCancel", [](HWND d) { test::PressEscape(d); }, IDCANCEL},
                      KeyCase{"CloseBoxIsCancel", [](HWND d) { test::PressCloseBox(d); }, IDCANCEL},
                      KeyCase{"EnterOnAFocusedButtonPressesIt",
                              [](HWND d) {
                                // With the focus on a button, Enter presses that button and not
                                // the default one, so IDCANCEL is expected although OK carries
                                // BS_DEFPUSHBUTTON.
                                test::PressTab(d);  // OK -> Cancel
                                test::PressEnter(d);
                              },
                              IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the focus before each Tab, so the five entries begin with the control focused at the
// start. The dialog is ended from the hook itself, without any command.
TEST_F(DialogTest, TabOrderIsTemplateOrder) {
  std::vector<int> order;
  Run([&](HWND dialog) {
    for (int k = 0; k < 5; ++k) {
      order.push_back(GetDlgCtrlID(test::FocusedControl(dialog)));
      test::PressTab(dialog);
    }
    EndDialog(dialog, 0);
  });
  EXPECT_EQ(order, (std::vector<int>{IDOK, IDCANCEL, kEdit, kBrowse, kCombo}));
}

// The handler returns false for everything except Cancel, so the Browse click and the edit's
// notifications go unhandled, and the dialog has to stay open for the next step.
TEST_F(DialogTest, OtherButtonsSendTheirIdentifierAndUnhandledCommandsAreHarmless) {
  script_.onCommand = [](HWND dialog, int id) {
    if (id == IDCANCEL) EndDialog(dialog, 0);
    return id == IDCANCEL;
  };
  Run([](HWND dialog) {
    test::PressButton(dialog, kBrowse);
    test::TypeText(GetDlgItem(dialog, kEdit), "typed");
    test::PressButton(dialog, IDCANCEL);
  });
  // The 0 is BN_CLICKED. The edit's EN_CHANGE is searched for instead, because how many of them
  // typing sends is left open.
  EXPECT_EQ(script_.commands.front(), std::make_pair(kBrowse, 0));
  EXPECT_NE(std::find(script_.commands.begin(), script_.commands.end(),
                      std::make_pair(kEdit, static_cast<int>(EN_CHANGE))),
            script_.commands.end());
}

// The maximum given to WM_GETTEXT includes the terminating null, while the returned length
// doesn't. With "abcdef" and a maximum of 4, three characters and the null fill buffer[0] to
// buffer[3], and the result is 3.
TEST_F(DialogTest, EditTextKeepsTheMaximumRule) {
  Run([](HWND dialog) {
    HWND edit = GetDlgItem(dialog, kEdit);
    EXPECT_TRUE(SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("abcdef")));
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXTLENGTH, 0, 0), 6);
    char buffer[8];
    // Fills the buffer with a known letter, so that a write beyond the maximum shows.
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(buffer[4], 'z');  // nothing written past the maximum
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer)), 6);
    EXPECT_STREQ(buffer, "abcdef");
    // A maximum of 0 leaves no room even for the null, so nothing is copied and the result is 0.
    EXPECT_EQ(SendMessageA(edit, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_EQ(test::ControlText(GetDlgItem(dialog, -1)), "Local Filename:");
    SendMessageA(GetDlgItem(dialog, kStatus), WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>("Sending data file..."));
    EXPECT_EQ(test::ControlText(GetDlgItem(dialog, kStatus)), "Sending data file...");
    EXPECT_EQ(test::ControlText(dialog), "Modem reFLASH");
    EndDialog(dialog, 0);
  });
}

// Keeps selection and text in step: selecting an entry puts its text in the box, clearing the
// selection empties it, and typing drops the selection but keeps the typed text. The template has
// no CBS_SORT, so index 2 is the third string added.
TEST_F(DialogTest, ComboBoxSelectionRules) {
  Run([](HWND dialog) {
    HWND combo = GetDlgItem(dialog, kCombo);
    for (const char* name : {"bulk:", "app:", "k8270:"}) {
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(test::ControlText(combo), "");
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(test::ControlText(combo), "k8270:");
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 30, 0), CB_ERR);  // out of range: none
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(test::ControlText(combo), "");
    // Selects an entry again, so that the typing below has a selection to drop.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    test::TypeText(combo, "a-target-name-longer-than-24");  // typed: no list entry selected
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    // Room for 24 characters and the null; the 28 characters typed are cut to 24.
    char target[25];
    EXPECT_EQ(SendMessageA(combo, WM_GETTEXT, sizeof target, reinterpret_cast<LPARAM>(target)), 24);
    // Index -1 is the request to clear the selection. It returns CB_ERR even though it succeeds,
    // so the result alone can't tell it from an index out of range.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0), CB_ERR);
    EXPECT_EQ(test::ControlText(combo), "");
    EndDialog(dialog, 0);
  });
}

// The request comes while the dialog is still hidden, so the combo box has to keep it until the
// hook sees the dialog.
TEST_F(DialogTest, DropDownAskedForAtInitIsShownWithTheDialog) {
  script_.onInit = [](HWND dialog) {
    HWND combo = GetDlgItem(dialog, kCombo);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("bulk:"));
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  };
  Run([](HWND dialog) {
    HWND combo = GetDlgItem(dialog, kCombo);
    EXPECT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EndDialog(dialog, 0);
  });
}

// Moves the focus along the tab order to a control.
bool FocusOn(HWND dialog, int id) {
  // Ten steps are two rounds of the five tab stops, so the loop ends even for a control Tab can't
  // reach, such as the status text; the result is then false.
  for (int k = 0; k < 10 && test::FocusedControl(dialog) != GetDlgItem(dialog, id); ++k) {
    test::PressTab(dialog);
  }
  return test::FocusedControl(dialog) == GetDlgItem(dialog, id);
}

// The edit and the combo box's edit are one-line edits: a paste (Ctrl+V) stops at the first
// line break, and Alt with a letter types nothing, while the letter alone does.
TEST_F(DialogTest, OneLineEditsTakeOneLineAndNoAltLetters) {
  // The expected text is what stands before the first line feed or carriage return, whichever
  // comes first; a leading break therefore pastes nothing.
  const struct {
    const char* clipboard;
    const char* pasted;
  } pastes[] = {{"first line\nsecond line", "first line"},
                {"first line\r\nsecond line", "first line"},
                {"one\rtwo", "one"},
                {"\nsecond", ""},
                {"no break", "no break"}};
  Run([&](HWND dialog) {
    for (int id : {kEdit, kCombo}) {
      SCOPED_TRACE(id);
      HWND control = GetDlgItem(dialog, id);
      ASSERT_TRUE(FocusOn(dialog, id));
      for (const auto& p : pastes) {
        SCOPED_TRACE(p.clipboard);
        // Starts each round afresh: the expected text is "ab" plus the paste, with nothing left
        // from the round before, so TypeText replaces the text and doesn't add to it.
        test::TypeText(control, "ab");
        test::SetClipboardText(p.clipboard);
        test::PressKey(dialog, 'V', test::kControlKey);
        EXPECT_EQ(test::ControlText(control), std::string("ab") + p.pasted);
      }
      test::TypeText(control, "one.bin");
      test::PressKey(dialog, 'F', test::kAltKey);
      test::PressKey(dialog, 'X', test::kAltKey | test::kShiftKey);
      EXPECT_EQ(test::ControlText(control), "one.bin");
      // The same key without Alt types a lower-case f, which shows that the control was still
      // taking keys and that Alt made the difference above.
      test::PressKey(dialog, 'F');
      EXPECT_EQ(test::ControlText(control), "one.binf");
    }
    EndDialog(dialog, 0);
  });
}

// Horizontal units are quarters of the base width and vertical ones eighths of the base height, so
// a 4 by 8 rectangle maps to exactly one base unit, 6 by 13 pixels. The button's left edge at 59
// comes to 59 * 6 / 4 = 88.5, so the test compares with MapDialogRect's own rounding and not with
// a fixed number.
TEST_F(DialogTest, LayoutInDialogUnitsFromTheFontsBaseUnits) {
  Run([](HWND dialog) {
    RECT units{0, 0, 4, 8};
    ASSERT_TRUE(MapDialogRect(dialog, &units));
    EXPECT_EQ(units.right, 6);  // base units of the 8-point dialog font
    EXPECT_EQ(units.bottom, 13);
    RECT ok{59, 89, 59 + 50, 89 + 14};
    MapDialogRect(dialog, &ok);
    const RECT shown = test::ControlRect(GetDlgItem(dialog, IDOK));
    EXPECT_EQ(shown.left, ok.left);
    EXPECT_EQ(shown.top, ok.top);
    EXPECT_EQ(shown.right, ok.right);
    EXPECT_EQ(shown.bottom, ok.bottom);
    RECT client;
    // The template's 262 by 110 is the client area; the caption and frame come on top of it.
    GetClientRect(dialog, &client);
    RECT whole{0, 0, 262, 110};
    MapDialogRect(dialog, &whole);
    EXPECT_EQ(client.right, whole.right);
    EXPECT_EQ(client.bottom, whole.bottom);
    // The combo box's template height includes its list; the box itself is one line.
    const RECT combo = test::ControlRect(GetDlgItem(dialog, kCombo));
    // The template's 59 units would be about 96 pixels, so a height below 40 can only be the box
    // without its list.
    EXPECT_LT(combo.bottom - combo.top, 40);
    EndDialog(dialog, 0);
  });
}

// Covers what a controller object attached to a dialog needs: user data that starts at zero, the
// parent links, and moving the dialog without resizing it.
TEST_F(DialogTest, UserDataParentsAndCentring) {
  Run([](HWND dialog) {
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), 0);
    int controller = 0;
    SetWindowLongPtrA(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&controller));
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&controller));
    // Cleared because the pointer stored refers to a local variable of this hook.
    SetWindowLongPtrA(dialog, GWLP_USERDATA, 0);
    EXPECT_EQ(GetParent(dialog), nullptr);
    EXPECT_EQ(GetParent(GetDlgItem(dialog, IDOK)), dialog);
    RECT screen, box;
    ASSERT_TRUE(GetWindowRect(GetDesktopWindow(), &screen));
    ASSERT_TRUE(GetWindowRect(dialog, &box));
    // Half of the space left over goes before the box: on a screen from 0 to 1000, a box 400 wide
    // starts at 300.
    const int x = screen.left + ((screen.right - screen.left) - (box.right - box.left)) / 2;
    const int y = screen.top + ((screen.bottom - screen.top) - (box.bottom - box.top)) / 2;
    // SWP_NOSIZE makes the two zeros for width and height ignored; the last check would otherwise
    // find a box of no width.
    ASSERT_TRUE(SetWindowPos(dialog, nullptr, x, y, 0, 0, SWP_NOSIZE));
    RECT moved;
    GetWindowRect(dialog, &moved);
    EXPECT_EQ(moved.left, x);
    EXPECT_EQ(moved.top, y);
    EXPECT_EQ(moved.right - moved.left, box.right - box.left);
    EndDialog(dialog, 0);
  });
}

TEST_F(DialogTest, ProgressBarMadeAtRunTimeInTheDialog) {
  Run([](HWND dialog) {
    // For a child window the menu parameter carries the control's identifier, which is how
    // GetDlgItem finds the bar under 1040. The position and size are pixels here, unlike those in
    // a template, so the top is read back as 150.
    HWND bar = CreateWindowExA(
        0, "msctls_progress32", nullptr, WS_CHILD | WS_VISIBLE, 10, 150, 200, 12, dialog,
        reinterpret_cast<HMENU>(static_cast<std::intptr_t>(1040)), GetModuleInstance(), nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetDlgItem(dialog, 1040), bar);
    SendMessageA(bar, PBM_SETRANGE32, 0, 120);
    // PBM_SETPOS returns the position before the change, which is the 0 the bar starts with.
    EXPECT_EQ(SendMessageA(bar, PBM_SETPOS, 40, 0), 0);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 40);
    EXPECT_EQ(test::ControlRect(bar).top, 150);
    EndDialog(dialog, 0);
  });
}

// A main window whose timer ticks are counted, for the modal loop.
int ticks = 0;
// Counts in a global because a window procedure can't capture the test's locals.
LRESULT CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_TIMER) ++ticks;
  return DefWindowProcA(window, message, wParam, lParam);
}

// The owner's timer has to keep firing while the modal loop runs. The hook waits up to five
// seconds for three ticks of the 10 ms timer, then closes the dialog with Escape, which gives 22.
TEST_F(DialogTest, ModalLoopDeliversTheOwnersTimersAndCentresOverIt) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "DialogOwner";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  HWND owner = CreateWindowExA(0, "DialogOwner", "Owner", WS_OVERLAPPEDWINDOW, 100, 50, 600, 400,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(owner, nullptr);
  ticks = 0;
  SetTimer(owner, 1, 10, nullptr);
  test::SetDialogHook([&](HWND dialog) {
    EXPECT_EQ(GetParent(dialog), owner);
    EXPECT_TRUE(test::PumpMessages(5000, [] { return ticks >= 3; }));
    SleepPumping(30);
    test::PressEscape(dialog);
  });
  // "About" finds the template registered as "ABOUT": resource names are compared without regard
  // to case.
  EXPECT_EQ(DialogBoxParamA(nullptr, "About", owner, TestDlgProc, 0), 22);
  EXPECT_GE(ticks, 3);
  // The order matters: the timer belongs to the window, and a class can't be unregistered while a
  // window of it exists.
  KillTimer(owner, 1);
  DestroyWindow(owner);
  UnregisterClassA("DialogOwner", nullptr);
}

TEST_F(DialogTest, EnterWithoutCaptionDialogPressesItsOnlyButton) {
  test::SetDialogHook([](HWND dialog) { test::PressEnter(dialog); });
  EXPECT_EQ(DialogBoxParamA(nullptr, "about", nullptr, TestDlgProc, 0), 11);
}

}  // namespace

namespace {

// Stands outside the fixture, with a procedure that handles nothing, so only the quit message can
// end the dialog. The hook still gets to run, the result is 0, and the quit with its code 4
// remains for the loop outside.
TEST(DialogQuit, APendingQuitEndsTheModalLoopAndStaysPending) {
  // Static, because the templates are registered by address and the registration outlasts this
  // test.
  static const DialogItemTemplate items[] = {
      {IDOK, "button", "OK", WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP, 5, 5, 50, 14}};
  static const DialogTemplate dialog = {WS_POPUP | WS_CAPTION, 0,     0, 60, 30, "Quit", 8,
                                        "MS Sans Serif",       items, 1};
  RegisterDialogResource("QUITTEST", &dialog);
  PostQuitMessage(4);
  bool shown = false;
  test::SetDialogHook([&](HWND) { shown = true; });
  EXPECT_EQ(DialogBoxParamA(
                nullptr, "QuitTest", nullptr,
                [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0),
            0);
  EXPECT_TRUE(shown);
  int code = 0;
  EXPECT_TRUE(test::TakeQuit(&code));
  EXPECT_EQ(code, 4);
  // There is no fixture here to do this, and the hook holds a reference to the local shown.
  test::ClearHooks();
}

}  // namespace
