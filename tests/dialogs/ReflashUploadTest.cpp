// The reFLASH upload and progress polling, end to end against the simulated modem: what the
// modem received, what the settings file holds afterwards, the status line and the boxes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/FileMap.h"
#include "platform/Internet.h"
#include "tests/link/ChildProcess.h"
#include "tests/dialogs/AllocationWatch.h"
#include "platform/Dialog.h"
#include "tests/dialogs/ReflashFixture.h"

namespace {

using namespace plat::test;

constexpr char kSending[] = "Sending data file...";
constexpr char kComplete[] = "reFLASH is complete!";

// A settings file that is missing or empty counts as nothing saved, since SettingsText is then
// empty.
bool SavedNothing(const std::string& settings) {
  return settings.find("DataFile") == std::string::npos &&
         settings.find("ImageType") == std::string::npos;
}

class ReflashUploadTest : public ReflashFixture {
 protected:
  // The counts are taken after the base SetUp, so whatever it opened belongs to the baseline.
  // TearDown compares before the base class closes anything, so only what the test itself left
  // open makes a difference.
  void SetUp() override {
    ReflashFixture::SetUp();
    handlesAtStart = OpenHandles();
    mapsAtStart = LiveFileMapObjectCount();
  }
  void TearDown() override {
    EXPECT_EQ(OpenHandles(), handlesAtStart) << "a socket or file was left open";
    EXPECT_EQ(LiveFileMapObjectCount(), mapsAtStart) << "a file, mapping or view was left open";
    ReflashFixture::TearDown();
  }

  // Sends `image` to target `index` with the modem answering `replies` to "status:".
  ReflashRun Send(const std::string& replies, int index = 1,
                  std::vector<std::string> options = {}) {
    // The replies are separated by bars and given out one per poll: "0 of 120|40 of 120|120 of
    // 120" serves three polls. Index 1 of the list is "app:", the name under which the modem files
    // the image.
    options.insert(options.end(), {"--status-replies", replies});
    StartModem(options);
    // Written anew on each call, so a test can change `image` first and send the new bytes.
    imagePath = dir.Write("app.bin", image);
    return Run([&](HWND dialog) {
      ChooseFile(dialog, imagePath);
      ChooseTarget(dialog, index);
    });
  }

  // The one box of a dialog that closed by itself after progress: its last status line.
  void ExpectOutcomeBox(const char* text, UINT icon) {
    // Fatal, because boxes[0] below must exist. It ends only this helper, not the test that called
    // it.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, text);
    EXPECT_EQ(boxes[0].caption, "Modem reFLASH");
    EXPECT_EQ(boxes[0].type, icon);
    EXPECT_NE(boxes[0].owner, window);  // the dialog owns it
    EXPECT_NE(boxes[0].owner, nullptr);
  }

  // More than 65536 bytes, so a size cut to 16 bits would show: 70000 would become 4464.
  std::string image = Bytes(70000, 7);
  std::string imagePath;
  int handlesAtStart = 0;
  int mapsAtStart = 0;
};

// Three replies walk through the whole upload. The third has both numbers at 120 and ends it
// inside OK's handler, before another tick, so neither the final text nor a position of 120 is
// among the samples.
TEST_F(ReflashUploadTest, ProgressToCompletionSavesTheChoiceAndCloses) {
  const ReflashRun run = Send("0 of 120|40 of 120|120 of 120");
  EXPECT_EQ(Uploaded("app:"), image);
  EXPECT_EQ(Uploads().size(), 1u);
  const std::vector<std::string> expected = {kSending, "Writing FLASH: 0 of 120",
                                             "Writing FLASH: 40 of 120"};
  EXPECT_EQ(run.statuses, expected);
  EXPECT_EQ(run.finalStatus, kComplete);
  EXPECT_FALSE(run.stayedOpen);
  EXPECT_EQ(run.positions, (std::vector<long long>{0, 40}));
  // Three polls, two seconds apart on the layer's clock, the first two seconds after OK.
  ASSERT_EQ(run.seenAtMs.size(), 3u);
  // Exact equality is possible because the fixture's scripted clock moves only to the next thing
  // due.
  EXPECT_EQ(run.seenAtMs[2] - run.seenAtMs[1], ReflashDlgCtl::kPollIntervalMs);
  EXPECT_EQ(run.okTookMs, 3 * ReflashDlgCtl::kPollIntervalMs);
  EXPECT_TRUE(SettingsHave("\"DataFile\"=\"" + imagePath + "\""));
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:00000001"));
  ExpectOutcomeBox(kComplete, MB_ICONINFORMATION);

  // Drops the outcome box just checked, so that the check at the end speaks of the second opening
  // alone.
  boxes.clear();
  const ReflashRun again = Run(nullptr, false);  // the next opening shows the same choice
  EXPECT_EQ(again.openingFile, imagePath);
  EXPECT_EQ(again.openingTarget, "app:");
  EXPECT_TRUE(boxes.empty());
}

// Index 21 is stored as 00000015 in hexadecimal, the value from which the dialog test opens with
// "bpskburst:" again.
TEST_F(ReflashUploadTest, EveryTargetOfTheListCanBeChosen) {
  image = Bytes(3000, 3);
  const ReflashRun run = Send("5 of 5", 21);
  EXPECT_EQ(Uploaded("bpskburst:"), image);
  EXPECT_EQ(run.finalStatus, kComplete);
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:00000015"));
}

TEST_F(ReflashUploadTest, PollingEndsWithoutProgressAndTheDialogStaysOpen) {
  // The reply is shown whole, line break included, up to the 1024 bytes read.
  const std::string longReply = "0 of 0 " + std::string(1100, 'x');
  // None of these replies gives a total above zero, and that ends the polling at the first one. "0
  // of 0" has equal numbers yet does not count as complete: nothing is saved and the dialog stays
  // open. The long reply has 7 + 1100 = 1107 characters, of which 1024 are shown.
  const struct {
    std::string reply;
    std::string shown;
  } cases[] = {{"0 of 0", "0 of 0"},
               {"idle", "idle"},
               {"0 of 0\r\n", "0 of 0\r\n"},
               {longReply, longReply.substr(0, 1024)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply.substr(0, 20));
    // Send starts a new modem for each case, so every reply is the first one its dialog sees.
    const ReflashRun run = Send(c.reply);
    EXPECT_EQ(Uploaded("app:"), image);
    EXPECT_EQ(run.finalStatus, "Writing FLASH: " + c.shown);
    EXPECT_TRUE(run.stayedOpen);
    EXPECT_TRUE(SavedNothing(SettingsText()));
  }
}

// "busy" holds no number, so 40 of 120 from the poll before still stands and the polling goes on.
// The same kind of reply ends it when it comes first, as "idle" does in the test above. The bar
// stays at 40, which is why 40 is listed once.
TEST_F(ReflashUploadTest, ReplyWithoutNumbersKeepsTheProgressAndPollingGoesOn) {
  const ReflashRun run = Send("40 of 120|busy|120 of 120\r\n");
  const std::vector<std::string> expected = {kSending, "Writing FLASH: 40 of 120",
                                             "Writing FLASH: busy"};
  EXPECT_EQ(run.statuses, expected);
  EXPECT_EQ(run.positions, (std::vector<long long>{0, 40}));
  EXPECT_EQ(run.finalStatus, kComplete);
  EXPECT_FALSE(run.stayedOpen);
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:00000001"));
}

// Two refused reads and one good one make three polls. A refusal leaves the status line alone, so
// the only text sampled is the one from the sending.
TEST_F(ReflashUploadTest, ErrorRepliesToStatusAreRepeatedQuietly) {
  const ReflashRun run = Send("120 of 120", 1, {"--refuse-status", "2"});
  EXPECT_EQ(run.statuses, std::vector<std::string>{kSending});
  EXPECT_EQ(run.okTookMs, 3 * ReflashDlgCtl::kPollIntervalMs) << "each refusal costs one poll";
  EXPECT_EQ(run.finalStatus, kComplete);
  ExpectOutcomeBox(kComplete, MB_ICONINFORMATION);  // and no error
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:00000001"));
}

// Whether progress was seen before the failure decides the ending. With one session the first poll
// already fails, and the dialog stays open without a box. With two sessions the first poll shows
// 40 of 120 and the second fails, so the dialog closes and a box repeats the error.
TEST_F(ReflashUploadTest, LostConnectionWhilePolling) {
  // The upload is the modem's first session; each poll is one more.
  const struct {
    const char* sessions;
    bool stayedOpen;
  } cases[] = {{"1", true}, {"2", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sessions);
    boxes.clear();
    const ReflashRun run = Send("40 of 120", 1, {"--sessions", c.sessions});
    EXPECT_EQ(Uploaded("app:"), image);
    EXPECT_EQ(run.finalStatus, "Error opening FTP connection!");
    EXPECT_EQ(run.stayedOpen, c.stayedOpen);
    EXPECT_TRUE(SavedNothing(SettingsText()));
    if (c.stayedOpen) {
      EXPECT_TRUE(boxes.empty());  // the status line is still there to be read
    } else {
      ExpectOutcomeBox("Error opening FTP connection!", MB_ICONERROR);
    }
  }
}

// pyftpdlib drops the control connection at a read of "status:" after the good ones.
TEST_F(ReflashUploadTest, StatusThatCannotBeReadEndsThePolling) {
  // The same split as for a lost connection: with no good read the dialog stays open, and after
  // one good read it closes with a box.
  const struct {
    int good;
    bool stayedOpen;
  } cases[] = {{0, true}, {1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.good);
    boxes.clear();
    // Each case has a folder of its own, so the image found there afterwards can only be the one
    // this case sent.
    const std::string folder = dir.path + "/ftpd" + std::to_string(c.good);
    std::filesystem::create_directory(folder);
    // The server hands out this file as the answer to a poll, so every good read says the same.
    std::ofstream(folder + "/status:") << "40 of 120";
    ChildProcess server({"/usr/bin/python3",
                         std::string(SAVRO_SOURCE_DIR) + "/tests/dialogs/status_fault_ftpd.py",
                         folder, std::to_string(c.good)});
    const std::string address = ListeningAddress(server, 10000);
    ASSERT_FALSE(address.empty()) << "pyftpdlib did not start";
    Scope().address = address.c_str();
    imagePath = dir.Write("app.bin", image);
    const ReflashRun run = Run([&](HWND dialog) {
      ChooseFile(dialog, imagePath);
      ChooseTarget(dialog, 1);
    });
    // Read directly, because Uploaded looks in the folder of the simulated modem, which is not
    // used here.
    std::ifstream sent(folder + "/app:", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(sent), {}), image);
    EXPECT_EQ(run.finalStatus, "Error reading modem status!");
    EXPECT_EQ(run.stayedOpen, c.stayedOpen);
    EXPECT_EQ(run.statuses.back(), c.good ? "Writing FLASH: 40 of 120" : kSending);
    EXPECT_TRUE(SavedNothing(SettingsText()));
    if (c.stayedOpen) {
      EXPECT_TRUE(boxes.empty());
    } else {
      ExpectOutcomeBox("Error reading modem status!", MB_ICONERROR);
    }
  }
}

// Of the 26 letters typed, the first 24 are sent, so the name ends in "x". Typed text matches no
// entry, so the selection is -1 and is stored as ffffffff.
TEST_F(ReflashUploadTest, TypedTargetIsSentCutTo24AndNoSelectionIsStored) {
  StartModem({"--any-target", "--status-replies", "1 of 1"});
  imagePath = dir.Write("custom.bin", image);
  const ReflashRun run = Run([&](HWND dialog) {
    ChooseFile(dialog, imagePath);
    TypeTarget(dialog, "abcdefghijklmnopqrstuvwxyz");
  });
  EXPECT_EQ(Uploads(), std::vector<std::string>{"abcdefghijklmnopqrstuvwx"});
  EXPECT_EQ(Uploaded("abcdefghijklmnopqrstuvwx"), image);
  EXPECT_EQ(run.finalStatus, kComplete);
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:ffffffff"));

  // The typed name itself is not kept: the next opening has the file but an empty target.
  const ReflashRun again = Run(nullptr, false);
  EXPECT_EQ(again.openingSelection, -1);
  EXPECT_EQ(again.openingTarget, "");
  EXPECT_EQ(again.openingFile, imagePath);
}

// The modem takes 1000 of the 16777216 bytes and then drops the data connection, so the write
// itself fails and no final reply is needed to notice it.
TEST_F(ReflashUploadTest, ShortWriteIsAnErrorWithoutPolling) {
  image = Bytes(16u << 20, 16);  // more than the sockets' buffers can hold
  const ReflashRun run = Send("120 of 120", 1, {"--upload-limit", "1000"});
  EXPECT_EQ(run.finalStatus, "Error sending file!");
  EXPECT_TRUE(run.stayedOpen);
  EXPECT_TRUE(run.positions.empty());  // no polling, so no progress bar
  EXPECT_TRUE(SavedNothing(SettingsText()));
  EXPECT_TRUE(boxes.empty());
}

// The modem answers the data with an error reply, drops the data connection half way or
// never answers at all: the image did not arrive whole, whatever its size. Small images fit
// into the sockets' buffers, so only the final reply can tell.
TEST_F(ReflashUploadTest, UploadWithoutATwoHundredFinalReplyIsAnErrorSending) {
  const plat::FtpTimeouts saved = plat::GetFtpTimeouts();
  plat::FtpTimeouts quick = saved;
  // One fault never sends the final reply, and the wait for it has to run out for each size. The
  // timeouts are shared by the whole process, so the old ones are put back at the end.
  quick.finalReplyMs = 300;
  plat::SetFtpTimeouts(quick);
  const std::size_t sizes[] = {1, 64u << 10, 1u << 20, 16u << 20};
  // The options come from a function because one fault depends on the size: the connection is
  // dropped after half the image, at 32768 bytes for 65536. The other faults ignore the argument.
  const struct {
    const char* name;
    std::vector<std::string> (*options)(std::size_t size);
  } faults[] = {
      {"552",
       [](std::size_t) {
         return std::vector<std::string>{"--upload-reply", "552"};
       }},
      {"451",
       [](std::size_t) {
         return std::vector<std::string>{"--upload-reply", "451"};
       }},
      {"426",
       [](std::size_t) {
         return std::vector<std::string>{"--upload-reply", "426"};
       }},
      {"dropped data connection",
       [](std::size_t size) {
         return std::vector<std::string>{"--upload-limit", std::to_string(size / 2)};
       }},
      {"no final reply",
       [](std::size_t) {
         return std::vector<std::string>{"--upload-reply", "0"};
       }},
  };
  // Four sizes with five faults make 20 uploads, each with a new modem.
  for (const std::size_t size : sizes) {
    image = Bytes(size, static_cast<unsigned>(size));
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::to_string(size) + " bytes, " + fault.name);
      // The modem would answer the first poll with "120 of 120", so a dialog that polled in spite
      // of the fault would end as complete and fail the checks below.
      const ReflashRun run = Send("120 of 120", 1, fault.options(size));
      EXPECT_EQ(run.finalStatus, "Error sending file!");
      EXPECT_TRUE(run.stayedOpen);
      EXPECT_TRUE(run.positions.empty()) << "no polling, so no progress bar";
      EXPECT_TRUE(SavedNothing(SettingsText()));
      EXPECT_TRUE(boxes.empty());
    }
  }
  // The checks in the loop are EXPECTs, which do not leave the test, so this line is reached after
  // a failed one too.
  plat::SetFtpTimeouts(saved);
}

// Without --any-target the modem refuses a name it does not know. The refusal is reported like a
// failed transfer, and the dialog stays open for another choice.
TEST_F(ReflashUploadTest, UnknownTargetIsAnErrorSending) {
  StartModem({});
  imagePath = dir.Write("app.bin", image);
  const ReflashRun run = Run([&](HWND dialog) {
    ChooseFile(dialog, imagePath);
    TypeTarget(dialog, "nosuch:");
  });
  EXPECT_EQ(run.finalStatus, "Error sending file!");
  EXPECT_TRUE(run.stayedOpen);
  EXPECT_TRUE(Uploads().empty());
}

// The connection is tried before the file is looked at, and its failure is told on the status
// line rather than left as "Sending data file...".
TEST_F(ReflashUploadTest, UnreachableModemSaysSoOnTheStatusLine) {
  StartModem({"--sessions", "0"});
  imagePath = dir.Write("app.bin", image);
  // The missing file proves the order: looked at first, it would bring up the box "Could not open
  // selected file!" instead of this status line.
  for (const std::string& file : {imagePath, dir.path + "/missing.bin"}) {
    SCOPED_TRACE(file);
    const ReflashRun run = Run([&](HWND dialog) { ChooseFile(dialog, file); });
    EXPECT_EQ(run.finalStatus, "Error opening FTP connection!");
    EXPECT_TRUE(run.stayedOpen);
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_TRUE(Uploads().empty());
}

// Unlike a failed transfer, a local failure closes the dialog, with a box captioned "FTP". An
// empty name and a folder fail at opening just as a missing file does; the empty file opens but
// has nothing to map, hence the other text. The status line still says that the file is being
// sent, since that text is set before the file is opened.
TEST_F(ReflashUploadTest, LocalFileProblemsAreBoxedAndCloseTheDialog) {
  StartModem({});
  const struct {
    std::string file;
    const char* text;
  } cases[] = {{dir.path + "/missing.bin", "Could not open selected file!"},
               {"", "Could not open selected file!"},
               {dir.path, "Could not open selected file!"},
               {dir.Write("empty.bin", ""), "Internal Error #144527!"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    boxes.clear();
    const ReflashRun run = Run([&](HWND dialog) { ChooseFile(dialog, c.file); });
    EXPECT_FALSE(run.stayedOpen);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "FTP");
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_NE(boxes[0].owner, window);  // the dialog owns it
    EXPECT_EQ(run.finalStatus, kSending);
  }
  EXPECT_TRUE(Uploads().empty());
  EXPECT_TRUE(SavedNothing(SettingsText()));
}

// A kernel attribute file is a regular file of one page that can be opened and mapped but
// whose pages cannot be viewed: the third of the local file's failures.
TEST_F(ReflashUploadTest, FileWhoseMappingCannotBeViewedIsBoxedAndClosesTheDialog) {
  const char* unviewable = "/sys/devices/system/cpu/online";
  const int fd = ::open(unviewable, O_RDONLY);
  struct stat info {};
  const bool regular =
      fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
  // Tries the same kind of view the dialog needs. The test makes sense only where the file is
  // regular and not empty and this attempt fails; elsewhere it is skipped.
  void* probe =
      regular ? ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
              : MAP_FAILED;
  // The view and the descriptor are released before the skip, so the leak checks in TearDown hold
  // either way.
  if (probe != MAP_FAILED) ::munmap(probe, static_cast<size_t>(info.st_size));
  if (fd >= 0) ::close(fd);
  if (!regular || probe != MAP_FAILED) GTEST_SKIP() << unviewable << " is not such a file here";

  StartModem({});
  const ReflashRun run = Run([&](HWND dialog) { ChooseFile(dialog, unviewable); });
  EXPECT_FALSE(run.stayedOpen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Internal Error #144528!");
  EXPECT_EQ(boxes[0].caption, "FTP");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR));
  EXPECT_NE(boxes[0].owner, window);
  EXPECT_EQ(run.finalStatus, kSending);
  EXPECT_TRUE(Uploads().empty());
  EXPECT_TRUE(SavedNothing(SettingsText()));
}

// The buttons are pressed from a watcher tick, that is, while OK's handler is still waiting
// between two polls. Neither the second OK nor Browse has any effect before Escape ends the
// dialog: "Sending data file..." is listed once and the file dialog is never asked for. The upload
// had arrived whole by then, but the choice is not saved.
TEST_F(ReflashUploadTest, CancelStopsThePollingAndOtherCommandsWaitTheirTurn) {
  int browsed = 0;
  SetFileOpenHook([&](OPENFILENAMEA&) -> BOOL {
    ++browsed;
    return FALSE;
  });
  watcher.onStatus = [](HWND dialog, const std::string& status) {
    // Acts on the second reply only, so that one full round of polling has passed before the
    // buttons are pressed.
    if (status != "Writing FLASH: 40 of 120") return;
    PressButton(dialog, IDOK);
    PressButton(dialog, ReflashDlgCtl::kBrowseId);
    PressEscape(dialog);
  };
  const ReflashRun run = Send("0 of 120|40 of 120");
  EXPECT_FALSE(run.stayedOpen);
  EXPECT_EQ(browsed, 0);
  const std::vector<std::string> expected = {kSending, "Writing FLASH: 0 of 120",
                                             "Writing FLASH: 40 of 120"};
  EXPECT_EQ(run.statuses, expected);
  EXPECT_EQ(run.finalStatus, "Writing FLASH: 40 of 120");
  EXPECT_EQ(Uploaded("app:"), image);
  EXPECT_TRUE(SavedNothing(SettingsText()));
}

// The first OK is pressed inside the hook and fails on an unknown name; Run then presses the
// second one with "dmdfilt:" chosen. Sampling starts after the hook's choices, so the run's lists
// cover the second attempt alone, and the first result has to be read here.
TEST_F(ReflashUploadTest, OkAgainAfterAFailureStartsOver) {
  StartModem({"--flash-steps", "1"});
  imagePath = dir.Write("app.bin", image);
  std::string first;
  const ReflashRun run = Run([&](HWND dialog) {
    ChooseFile(dialog, imagePath);
    TypeTarget(dialog, "nosuch:");
    PressButton(dialog, IDOK);
    first = ControlText(GetDlgItem(dialog, ReflashDlgCtl::kStatusLineId));
    ChooseTarget(dialog, 2);
  });
  EXPECT_EQ(first, "Error sending file!");
  EXPECT_EQ(run.finalStatus, kComplete);
  EXPECT_EQ(Uploads(), std::vector<std::string>{"dmdfilt:"});
  EXPECT_EQ(Uploaded("dmdfilt:"), image);
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:00000002"));
}

// A sparse file: 4 GiB and more cannot be sent in one write, and must not go out cut to its
// low 32 bits of size.
TEST_F(ReflashUploadTest, ImageOf4GiBOrMoreIsRefusedBeforeTheTargetIsOpened) {
  StartModem({"--flash-steps", "1"});
  // The low 32 bits of these sizes are 0 and 3, so a cut size would pass for an empty or a
  // three-byte image instead of failing by itself.
  for (const unsigned long long size : {1ull << 32, (1ull << 32) + 3}) {
    SCOPED_TRACE(size);
    imagePath = dir.path + "/huge.bin";
    const int fd = ::open(imagePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // Extends the file without writing data, so it takes up next to no disk space where sparse
    // files are supported.
    const bool sized = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    ::close(fd);
    if (!sized) GTEST_SKIP() << "no sparse file of " << size << " bytes here";
    const ReflashRun run = Run([&](HWND dialog) { ChooseFile(dialog, imagePath); });
    EXPECT_EQ(run.finalStatus, "Error sending file!");
    EXPECT_TRUE(run.stayedOpen);
    EXPECT_TRUE(run.positions.empty());  // no polling
    // Not even an empty file may appear: opening the target would already have created one at the
    // modem.
    EXPECT_TRUE(Uploads().empty());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(SavedNothing(SettingsText()));
    std::filesystem::remove(imagePath);
  }
}

TEST_F(ReflashUploadTest, ImageOf64MiBGoesStraightFromTheMappedFile) {
  image = Bytes(64u << 20, 64);
  StartModem({"--flash-steps", "1"});
  imagePath = dir.Write("big.bin", image);
  // Starts only after the test has built and written its own 64 MiB, so the largest block seen
  // belongs to the dialog's run. The limit of 1 MiB leaves room for ordinary small buffers but not
  // for a copy of the image.
  AllocationWatch allocations;
  const ReflashRun run = Run([&](HWND dialog) { ChooseFile(dialog, imagePath); });
  EXPECT_LT(allocations.Largest(), size_t{1} << 20) << "the image was copied into a buffer";
  // Stopped before Uploaded reads the 64 MiB back into a string, which would otherwise count.
  allocations.Stop();
  EXPECT_EQ(run.finalStatus, kComplete);
  // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both 64 MiB strings on a mismatch.
  EXPECT_TRUE(Uploaded("bulk:") == image) << "the modem did not get the image intact";
  // No target was chosen, so the one offered at first use, "bulk:" at index 0, is sent and stored.
  EXPECT_TRUE(SettingsHave("\"ImageType\"=dword:00000000"));
  ExpectOutcomeBox(kComplete, MB_ICONINFORMATION);
}

}  // namespace
