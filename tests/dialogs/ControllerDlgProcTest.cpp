// The dialog framework: the controller is made at WM_INITDIALOG from the factory, gets the
// dialog's commands and notifications, and is deleted once at WM_DESTROY.
#include "dialogs/ControllerDlgProc.h"

#include <gtest/gtest.h>

#include "dialogs/ControllerFactory.h"
#include "platform/Dialog.h"
#include "platform/TestHooks.h"
#include "tests/dialogs/DialogTestSupport.h"

namespace {

using namespace plat::test;

// The tests own this record and the controller gets a pointer to it, so the tallies can still be
// read after the controller is deleted.
struct Counts {
  int made = 0;
  int inits = 0;
  int commands = 0;
  int notifies = 0;
  int deleted = 0;
  HWND madeFor = nullptr;
  void* controllerData = nullptr;
};

// Handles command 42 and notification 5; OK ends the dialog with 7.
class CountingCtl : public DlgController {
 public:
  CountingCtl(HWND dialog, Counts* counts) : DlgController(counts), counts(counts) {
    ++counts->made;
    counts->madeFor = dialog;
    // data belongs to the base class. Saving it lets the test check that the pointer given to the
    // factory arrived there unchanged.
    counts->controllerData = data;
  }
  ~CountingCtl() override { ++counts->deleted; }
  BOOL OnInit(HWND) override {
    ++counts->inits;
    return FALSE;
  }
  bool OnCommand(HWND dialog, int id, int) override {
    ++counts->commands;
    // The 7 comes back as the result of RunControllerDialog, which tells this way of closing from
    // the 3 used in the destroy test.
    if (id == IDOK) EndDialog(dialog, 7);
    return id == IDOK || id == 42;
  }
  bool OnNotify(HWND, WPARAM wParam, LPARAM) override {
    ++counts->notifies;
    return wParam == 5;
  }

  Counts* counts;
};

class ControllerDlgProcTest : public HookedTest {
 protected:
  INT_PTR Run() { return RunControllerDialog(GetModuleInstance(), 109, owner.window, &factory); }

  Counts counts;
  ControllerFactory<CountingCtl, Counts> factory{&counts};
};

// The expected three commands are 42, 43 and the IDOK of the pressed button. The refused 43 counts
// too, because the tally goes up before the id is looked at; notifications 5 and 6 make two in the
// same way.
TEST_F(ControllerDlgProcTest, ControllerLivesFromInitToDestroy) {
  SetDialogHook([&](HWND dialog) {
    EXPECT_EQ(counts.made, 1);
    EXPECT_EQ(counts.inits, 1);
    EXPECT_EQ(counts.madeFor, dialog);
    EXPECT_EQ(counts.controllerData, &counts);
    EXPECT_NE(GetWindowLongPtrA(dialog, GWLP_USERDATA), 0);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_COMMAND, MAKEWPARAM(42, 0), 0), TRUE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_COMMAND, MAKEWPARAM(43, 0), 0), FALSE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_NOTIFY, 5, 0), TRUE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_NOTIFY, 6, 0), FALSE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_TIMER, 1, 0), FALSE);
    EXPECT_EQ(counts.deleted, 0);
    PressButton(dialog, IDOK);
  });
  EXPECT_EQ(Run(), 7);
  EXPECT_EQ(counts.made, 1);
  EXPECT_EQ(counts.commands, 3);
  EXPECT_EQ(counts.notifies, 2);
  EXPECT_EQ(counts.deleted, 1);
}

TEST_F(ControllerDlgProcTest, NothingReachesAControllerAfterDestroy) {
  SetDialogHook([&](HWND dialog) {
    // Sending WM_DESTROY by hand while the dialog window still exists lets the hook look at the
    // cleared user data and send more messages to the same window.
    EXPECT_EQ(ControllerDlgProc(dialog, WM_DESTROY, 0, 0), FALSE);
    EXPECT_EQ(counts.deleted, 1);
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWLP_USERDATA), 0);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_COMMAND, MAKEWPARAM(42, 0), 0), FALSE);
    EXPECT_EQ(ControllerDlgProc(dialog, WM_NOTIFY, 5, 0), FALSE);
    // With the controller gone no OnCommand is left to answer OK, so the hook ends the dialog
    // itself.
    EndDialog(dialog, 3);
  });
  EXPECT_EQ(Run(), 3);
  EXPECT_EQ(counts.commands, 0);
  EXPECT_EQ(counts.notifies, 0);
  EXPECT_EQ(counts.deleted, 1);  // the real WM_DESTROY found no controller
}

TEST_F(ControllerDlgProcTest, NothingReachesAControllerBeforeInit) {
  // A window that never had WM_INITDIALOG holds no controller.
  EXPECT_EQ(ControllerDlgProc(owner.window, WM_SETFONT, 0, 0), FALSE);
  EXPECT_EQ(ControllerDlgProc(owner.window, WM_COMMAND, MAKEWPARAM(42, 0), 0), FALSE);
  EXPECT_EQ(ControllerDlgProc(owner.window, WM_NOTIFY, 5, 0), FALSE);
  EXPECT_EQ(ControllerDlgProc(owner.window, WM_DESTROY, 0, 0), FALSE);
  // The tallies start at zero and only go up, so a zero sum proves that each one is zero.
  EXPECT_EQ(counts.made + counts.commands + counts.notifies + counts.deleted, 0);
}

TEST_F(ControllerDlgProcTest, MissingTemplateGivesMinusOneAndNoController) {
  EXPECT_EQ(RunControllerDialog(GetModuleInstance(), 4242, owner.window, &factory), -1);
  EXPECT_EQ(counts.made, 0);
}

}  // namespace
