// The reFLASH dialog's opening from the settings store and its Browse button.
#include <gtest/gtest.h>

#include <string>

#include "dialogs/ReflashTargets.h"
#include "platform/Dialog.h"
#include "tests/dialogs/ReflashFixture.h"

namespace {

using namespace plat::test;

class ReflashDialogTest : public ReflashFixture {};

// With no hook and no OK, Run only samples the controls at opening and lets the watcher cancel the
// dialog afterwards. That is why stayedOpen is true here although nobody touched anything.
TEST_F(ReflashDialogTest, FirstUseOffersBulkDroppedDown) {
  const ReflashRun run = Run(nullptr, false);
  EXPECT_EQ(run.openingFile, "");
  EXPECT_EQ(run.openingTarget, "bulk:");
  EXPECT_EQ(run.openingSelection, 0);
  EXPECT_TRUE(run.droppedDown);
  EXPECT_EQ(run.targetCount, kReflashTargetCount);
  EXPECT_TRUE(run.stayedOpen);
  EXPECT_TRUE(boxes.empty());
}

// The stored numbers are hexadecimal indexes into the list: 00000012 is 18 and selects "k8270:",
// 00000015 is 21 and selects "bpskburst:". A number without an entry, such as 0000001e (30) or
// ffffffff (-1), leaves the combo box empty with selection -1 but still keeps the file name.
TEST_F(ReflashDialogTest, OpensWithTheStoredFileAndTarget) {
  const struct {
    const char* values;
    const char* file;
    const char* target;
    long long selection;
  } cases[] = {
      {"\"DataFile\"=\"/srv/images/k.bin\"\n\"ImageType\"=dword:00000012\n", "/srv/images/k.bin",
       "k8270:", 18},
      {"\"DataFile\"=\"/srv/images/k.bin\"\n\"ImageType\"=dword:00000015\n", "/srv/images/k.bin",
       "bpskburst:", 21},
      {"\"DataFile\"=\"a.bin\"\n\"ImageType\"=dword:0000001e\n", "a.bin", "", -1},
      {"\"DataFile\"=\"a.bin\"\n\"ImageType\"=dword:ffffffff\n", "a.bin", "", -1},
      // Any failure reading gives the defaults, even after the file name was read.
      {"\"DataFile\"=\"a.bin\"\n\"ImageType\"=\"18\"\n", "", "bulk:", 0},
      {"\"DataFile\"=\"a.bin\"\n", "", "bulk:", 0},
      {"\"DataFile\"=dword:00000001\n\"ImageType\"=dword:00000003\n", "", "bulk:", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.values);
    // WriteSettings replaces the whole file, so no value of an earlier case is left to be read by
    // a later one.
    WriteSettings(c.values);
    const ReflashRun run = Run(nullptr, false);
    EXPECT_EQ(run.openingFile, c.file);
    EXPECT_EQ(run.openingTarget, c.target);
    EXPECT_EQ(run.openingSelection, c.selection);
    EXPECT_TRUE(run.droppedDown);
  }
}

// The folder is the text up to and including the last separator, whichever of the two kinds it is:
// "images\old/app.bin" gives "images\old/" and "images/old\app.bin" gives "images/old\". Without a
// separator it is ".".
TEST_F(ReflashDialogTest, BrowseStartsInTheFolderOfTheFileBox) {
  const struct {
    const char* box;
    const char* folder;
  } cases[] = {
      {"/home/tech/images/app.bin", "/home/tech/images/"},
      {"C:\\images\\app.bin", "C:\\images\\"},
      {"images\\old/app.bin", "images\\old/"},
      {"images/old\\app.bin", "images/old\\"},
      {"app.bin", "."},
      {"", "."},
      {"/app.bin", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    OPENFILENAMEA seen{};
    std::string folder;
    // Starts as a text the dialog would not pass, so the check below for an empty name also proves
    // that the hook ran.
    std::string fileAtCall = "unset";
    std::string filter;
    SetFileOpenHook([&](OPENFILENAMEA& request) -> BOOL {
      seen = request;
      // A null folder becomes a visible text, because building a std::string from a null pointer
      // is undefined.
      folder = request.lpstrInitialDir ? request.lpstrInitialDir : "(null)";
      fileAtCall = request.lpstrFile;
      // The filter holds NULs, so its length must be given: 9 for "BIN Files", 5 for "*.bin", a
      // NUL after each and the closing NUL make 17.
      filter.assign(request.lpstrFilter, 17);
      std::snprintf(request.lpstrFile, request.nMaxFile, "%s", "/picked/new.bin");
      return TRUE;
    });
    std::string after;
    Run(
        [&](HWND dialog) {
          ChooseFile(dialog, c.box);
          PressButton(dialog, ReflashDlgCtl::kBrowseId);
          after = ControlText(GetDlgItem(dialog, ReflashDlgCtl::kFileEditId));
        },
        false);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(fileAtCall, "");
    EXPECT_EQ(after, "/picked/new.bin");
    EXPECT_EQ(filter, std::string("BIN Files\0*.bin\0", 17));
    EXPECT_STREQ(seen.lpstrTitle, "File Open");
    EXPECT_STREQ(seen.lpstrDefExt, "bin");
    EXPECT_EQ(seen.Flags, 0x00081804u);
    EXPECT_EQ(seen.nMaxFile, 2048u);
    EXPECT_EQ(seen.nFilterIndex, 1u);
    EXPECT_EQ(seen.lStructSize, 88u);
    EXPECT_NE(seen.hwndOwner, nullptr);
    EXPECT_NE(seen.hwndOwner, window);  // the dialog owns it
  }
}

// A cancelled choice does not bring the earlier path back: the box held "/srv/images/app.bin"
// before Browse and is empty after it. The dialog itself goes on.
TEST_F(ReflashDialogTest, BrowseCancelledEmptiesTheFileBox) {
  int calls = 0;
  SetFileOpenHook([&](OPENFILENAMEA&) -> BOOL {
    ++calls;
    return FALSE;
  });
  std::string after = "unset";
  const ReflashRun run = Run(
      [&](HWND dialog) {
        ChooseFile(dialog, "/srv/images/app.bin");
        PressButton(dialog, ReflashDlgCtl::kBrowseId);
        after = ControlText(GetDlgItem(dialog, ReflashDlgCtl::kFileEditId));
      },
      false);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(after, "");
  EXPECT_TRUE(run.stayedOpen);
}

TEST_F(ReflashDialogTest, CancelEscapeAndTheCloseBoxSendNothingAndSaveNothing) {
  StartModem({});
  const std::string image = dir.Write("app.bin", Bytes(100, 1));
  // Each way out is pressed inside the hook with a valid image already chosen, so only the missing
  // OK keeps it from being sent.
  const std::function<void(HWND)> endings[] = {[](HWND d) { PressButton(d, IDCANCEL); },
                                               [](HWND d) { PressEscape(d); },
                                               [](HWND d) { PressCloseBox(d); }};
  for (const auto& end : endings) {
    const ReflashRun run = Run(
        [&](HWND dialog) {
          ChooseFile(dialog, image);
          end(dialog);
        },
        false);
    EXPECT_FALSE(run.stayedOpen);
  }
  EXPECT_TRUE(Uploads().empty());
  EXPECT_EQ(SettingsText().find("DataFile"), std::string::npos);
}

// Calls Command itself instead of Run, since no dialog is expected and there is nothing to sample.
// The hook is there for the failing case: it cancels a dialog that does open, which would
// otherwise hold the test in its modal loop.
TEST_F(ReflashDialogTest, RefusedWhileRealTimeUpdateRuns) {
  Scope().connected = 1;
  bool opened = false;
  OnDialog([&](HWND dialog) {
    opened = true;
    PressButton(dialog, IDCANCEL);
  });
  Command(IDM_REFLASH);
  // Put back before the checks, because ASSERT_EQ leaves the test at once when it fails.
  Scope().connected = 0;
  EXPECT_FALSE(opened);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Cannot reFLASH while real-time update is running.");
  EXPECT_EQ(boxes[0].caption, "Modem reFLASH");
}

}  // namespace
