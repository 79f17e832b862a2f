// The simulated modem's own promises: firmware targets and the "status:" progress that the
// reFLASH upload relies on, several sessions at once, and a clean stop.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <filesystem>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "display/CScope.h"
#include "platform/LastError.h"

namespace {

// One connection for one exchange, as each reFLASH poll makes; "status:" is read with one
// read of 1024 bytes.
struct Connection : TestConnection {
  explicit Connection(const std::string& address) : TestConnection(address) {}
  bool Status(std::string* text) { return Get("status:", text, 1024); }
  bool Upload(const char* target, const std::string& image) { return Put(target, image); }
};

std::string Image(std::size_t size) {
  std::string image(size, '\0');
  for (std::size_t k = 0; k < size; ++k) image[k] = static_cast<char>(k ^ (k >> 9));
  return image;
}

std::string StatusNow(const std::string& address) {
  Connection c(address);
  std::string text;
  EXPECT_TRUE(c.Status(&text));
  return text;
}

TEST(ModemSim, StoresAnImageAndReportsItsFlashProgress) {
  const std::string uploads = MakeTempDir("savro-uploads");
  Sim sim({"--upload-dir", uploads, "--flash-steps", "3"});
  ASSERT_FALSE(sim.address.empty());
  EXPECT_EQ(StatusNow(sim.address), "0 of 0") << "nothing uploaded yet";
  const std::string image = Image(100000);
  {
    Connection c(sim.address);
    EXPECT_FALSE(c.Upload("nope:", image)) << "not a firmware target";
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
    EXPECT_TRUE(c.Upload("k8270:", image));
  }
  EXPECT_EQ(ReadFile(uploads + "/k8270:"), image);
  EXPECT_EQ(StatusNow(sim.address), "33333 of 100000");
  EXPECT_EQ(StatusNow(sim.address), "66666 of 100000");
  EXPECT_EQ(StatusNow(sim.address), "100000 of 100000");
  EXPECT_EQ(StatusNow(sim.address), "100000 of 100000");
}

TEST(ModemSim, RefusesStatusWithAnErrorReplyAsOftenAsTold) {
  Sim sim({"--refuse-status", "2", "--status-replies", "0 of 120|40 of 120|busy|120 of 120\r\n"});
  Connection c(sim.address);
  ASSERT_TRUE(c.Upload("bulk:", Image(10)));
  std::string text;
  for (int k = 0; k < 2; ++k) {
    EXPECT_FALSE(c.Status(&text));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR) << "the poll is to be repeated";
  }
  const char* const expected[] = {"0 of 120", "40 of 120", "busy", "120 of 120\r\n",
                                  "120 of 120\r\n"};
  for (const char* reply : expected) {
    ASSERT_TRUE(c.Status(&text));
    EXPECT_EQ(text, reply);
  }
}

TEST(ModemSim, TakesOnlyAsMuchAsItsLimit) {
  const std::string uploads = MakeTempDir("savro-uploads");
  Sim sim({"--upload-dir", uploads, "--upload-limit", "1000"});
  Connection c(sim.address);
  // Far more than the socket buffers hold, so the dropped connection shows in the write.
  EXPECT_FALSE(c.Upload("app:", Image(64u << 20)));
  EXPECT_EQ(std::filesystem::file_size(uploads + "/app:"), 1000u);
  EXPECT_EQ(StatusNow(sim.address), "0 of 0") << "an incomplete upload starts no FLASH write";
}

TEST(ModemSim, AnImageItCannotWriteIsNotTakenAsComplete) {
  // The target's file is a device that refuses every write (no space left), so only the
  // result of each write can tell that the image never reached the disk.
  const std::string uploads = MakeTempDir("savro-uploads");
  std::filesystem::create_symlink("/dev/full", uploads + "/app:");
  Sim sim({"--upload-dir", uploads});
  {
    Connection c(sim.address);
    c.Upload("app:", Image(1u << 20));  // the client sees its data sent, whatever is stored
  }
  EXPECT_EQ(StatusNow(sim.address), "0 of 0") << "an image not stored starts no FLASH write";
}

TEST(ModemSim, ServesSeveralSessionsAtOnce) {
  Sim sim({"--any-target"});
  CScope first(nullptr);
  CScope second(nullptr);
  first.address = sim.address.c_str();
  second.address = sim.address.c_str();
  ASSERT_EQ(first.Connect(), 1);
  ASSERT_EQ(second.Connect(), 1);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(first.FetchFrame(), 1);
    EXPECT_EQ(second.FetchFrame(), 1);
  }
  Connection upload(sim.address);
  EXPECT_TRUE(upload.Upload("anything:", Image(5)));
}

TEST(ModemSim, FramesFollowTheSeed) {
  const auto firstFrame = [](const std::string& seed) {
    Sim sim({"--seed", seed, "--modulation", "Big 8PSK"});
    TestConnection c(sim.address);
    std::string frame;
    EXPECT_TRUE(c.Get("savro:", &frame));
    EXPECT_EQ(frame.size(), 2050u);
    return frame;
  };
  const std::string a = firstFrame("7");
  EXPECT_EQ(a[2049], 7) << "the trailer names the modulation";
  EXPECT_EQ(firstFrame("7"), a);
  EXPECT_NE(firstFrame("8"), a);
}

TEST(ModemSim, StopsCleanlyOnATerminationSignal) {
  ChildProcess sim({BuiltProgram("sim/savro-modem-sim"), "--listen", "127.0.0.1:0"});
  const std::string address = ListeningAddress(sim);
  ASSERT_FALSE(address.empty());
  std::string line;
  ASSERT_TRUE(sim.ReadLine(&line, 10000));
  const std::string prefix = "uploads go to ";
  ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
  const std::string uploads = line.substr(prefix.size());
  EXPECT_TRUE(std::filesystem::is_directory(uploads));
  // A session is open when the signal comes.
  Connection c(address);
  ASSERT_NE(c.handle, kNoHandle);
  EXPECT_EQ(sim.Stop(10000), 0);
  EXPECT_FALSE(std::filesystem::exists(uploads)) << "its temporary folder is removed";
}

TEST(ModemSim, WithExitWithParentStopsWhenItsStarterEnds) {
  // A shell starts the simulator and waits for it; when the shell is killed, as a crashed test
  // would be, the simulator stops as on SIGTERM and removes its temporary folder.
  ChildProcess shell({"/bin/sh", "-c", "\"$0\" --listen 127.0.0.1:0 --exit-with-parent & wait",
                      BuiltProgram("sim/savro-modem-sim")});
  ASSERT_FALSE(ListeningAddress(shell).empty());
  std::string line;
  ASSERT_TRUE(shell.ReadLine(&line, 10000));
  const std::string uploads = line.substr(std::string("uploads go to ").size());
  ASSERT_TRUE(std::filesystem::is_directory(uploads)) << line;
  shell.Stop(5000);
  bool gone = false;
  for (int k = 0; k < 100 && !gone; ++k) {
    gone = !std::filesystem::exists(uploads);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(gone) << "the simulator outlived the process that started it";
}

TEST(ModemSim, AnswersHelpAndRefusesUnknownOptions) {
  std::string out;
  ChildProcess help({BuiltProgram("sim/savro-modem-sim"), "--help"});
  EXPECT_EQ(help.Finish(&out, 10000), 0);
  EXPECT_EQ(out.rfind("Usage: savro-modem-sim", 0), 0u);
  ChildProcess bad({BuiltProgram("sim/savro-modem-sim"), "--snr", "loud"}, "/dev/null");
  EXPECT_EQ(bad.Finish(&out, 10000), 64) << "wrong usage";
}

}  // namespace
