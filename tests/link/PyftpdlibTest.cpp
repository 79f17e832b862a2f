// The client and the scope's session against an FTP server no one here wrote: pyftpdlib, with
// files "savro:" of every size that matters, a large file, and a writable folder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LinkTestSupport.h"
#include "display/CScope.h"
#include "link/FrameNames.h"
#include "platform/LastError.h"

namespace {

// Checks the client calls and CScope against one pyftpdlib server that the whole suite shares. The
// suite set-up makes a folder for each size in this array and starts the server on them, so an
// index here also picks the matching address. The last folder also holds the large file and takes
// the upload. Tests open their own connections and leave the served "savro:" files unchanged, so
// they can run in any order.
const int kSizes[] = {2047, 2048, 2049, 2050, 5000};
constexpr std::size_t kBigBytes = 8u << 20;

// Bytes whose pairs are easy to check, with trailer bytes 2 and 5 where a long frame has them.
std::string Frame(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>((k * 13 + 1) & 0xFF);
  // Both trailer bytes are set or neither: a file of 2049 bytes keeps the pattern's value at 2048,
  // which is (2048 * 13 + 1) & 0xFF = 1.
  if (size > 2049) {
    bytes[2048] = 2;
    bytes[2049] = 5;
  }
  return bytes;
}

class Pyftpdlib : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::vector<std::string> folders;
    for (int size : kSizes) {
      const std::string folder = MakeTempDir("savro-pyftpd-" + std::to_string(size));
      WriteFile(folder + "/savro:", Frame(static_cast<std::size_t>(size)));
      folders.push_back(folder);
    }
    WriteFile(folders.back() + "/big", std::string(kBigBytes, 'b'));
    // The folders are filled before the server starts on them. The suite owns this pointer until
    // TearDownTestSuite().
    server = new Pyftpd(folders);
    uploadFolder = folders.back();
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp() keeps the test body from running, so Address() is not asked for
    // an entry that does not exist.
    ASSERT_EQ(server->addresses.size(), std::size(kSizes)) << "pyftpdlib did not start";
  }
  // The server whose "savro:" has kSizes[index] bytes.
  static std::string Address(std::size_t index) { return server->addresses[index]; }

  static Pyftpd* server;
  static std::string uploadFolder;
};

Pyftpd* Pyftpdlib::server = nullptr;
std::string Pyftpdlib::uploadFolder;

TEST_F(Pyftpdlib, FetchFrameTakesEachSizeAsTheSessionSays) {
  // One byte short of 2048 is no frame. At 2048 and 2049 the code is 2, so the lone extra byte, a
  // 1, does not enter it; from 2050 on the two trailer bytes make 2 * 256 + 5 = 517.
  const struct {
    bool fetched;
    int formatCode;
  } expected[] = {{false, 0}, {true, 2}, {true, 2}, {true, 2 * 256 + 5}, {true, 2 * 256 + 5}};
  for (std::size_t k = 0; k < std::size(kSizes); ++k) {
    SCOPED_TRACE(kSizes[k]);
    const std::string bytes = Frame(static_cast<std::size_t>(kSizes[k]));
    CScope scope(nullptr);
    scope.address = Address(k).c_str();
    ASSERT_EQ(scope.Connect(), 1);
    // Three fetches in a row: each one leaves the connection ready for the next, whether the
    // server sent the whole file or was cut off after 2050 bytes.
    for (int round = 0; round < 3; ++round) {
      EXPECT_EQ(scope.FetchFrame(), expected[k].fetched ? 1 : 0);
      EXPECT_EQ(scope.connected, 1);
    }
    if (!expected[k].fetched) {
      EXPECT_EQ(scope.iSamples.GetCount(), 0);
      continue;
    }
    EXPECT_EQ(scope.formatCode, expected[k].formatCode);
    ASSERT_EQ(scope.iSamples.GetCount(), kFramePairs);
    // The first two pairs, one from the middle and the last: pair 1023 is bytes 2046 and 2047,
    // just before the trailer. Even bytes go to iSamples and odd ones to qSamples.
    for (int pair : {0, 1, 511, 1023}) {
      EXPECT_EQ(scope.iSamples.At(pair), static_cast<unsigned char>(bytes[2 * pair]));
      EXPECT_EQ(scope.qSamples.At(pair), static_cast<unsigned char>(bytes[2 * pair + 1]));
    }
    scope.Disconnect();
  }
}

TEST_F(Pyftpdlib, ClosingALargeFileEarlyKeepsTheConnection) {
  TestConnection c(Address(4));
  ASSERT_NE(c.handle, kNoHandle);
  // Each round takes 2050 bytes of 8 MiB and closes, so the next open succeeds only if the close
  // has put the conversation back in step.
  for (int round = 0; round < 3; ++round) {
    const HINTERNET file = FtpOpenFileA(c.handle, "big", GENERIC_READ, kModemFileFlags, 0);
    ASSERT_NE(file, kNoHandle);
    char buffer[2050];
    DWORD got = 0;
    ASSERT_TRUE(InternetReadFile(file, buffer, sizeof buffer, &got));
    EXPECT_EQ(got, sizeof buffer);
    EXPECT_TRUE(InternetCloseHandle(file));
  }
  const HINTERNET frame = FtpOpenFileA(c.handle, "savro:", GENERIC_READ, kModemFileFlags, 0);
  EXPECT_NE(frame, kNoHandle) << "the server's 426 was read, so the next transfer works";
  InternetCloseHandle(frame);
}

TEST_F(Pyftpdlib, AMissingFileIsAnErrorReply) {
  TestConnection c(Address(0));
  ASSERT_NE(c.handle, kNoHandle);
  EXPECT_EQ(FtpOpenFileA(c.handle, "status:", GENERIC_READ, kModemFileFlags, 0), kNoHandle);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_EXTENDED_ERROR);
  // The same handle is used again: a refused file must not cost the connection.
  const HINTERNET file = FtpOpenFileA(c.handle, "savro:", GENERIC_READ, kModemFileFlags, 0);
  EXPECT_NE(file, kNoHandle);
  InternetCloseHandle(file);
}

TEST_F(Pyftpdlib, AnImageGoesUpInOneWrite) {
  std::string image(3u << 20, '\0');
  // The product is taken before the shift, so the bytes run 0, 3, 7, 11 and repeat after 2048.
  for (std::size_t k = 0; k < image.size(); ++k) image[k] = static_cast<char>(k * 31 >> 3);
  TestConnection c(Address(4));
  ASSERT_NE(c.handle, kNoHandle);
  EXPECT_TRUE(c.Put("app.bin", image)) << "all taken in one write, and the server confirmed it";
  EXPECT_EQ(ReadFile(uploadFolder + "/app.bin"), image);
}

TEST_F(Pyftpdlib, RefusesAWrongLogin) {
  WriteSetting("FtpUser", "nobody");
  TestConnection c(Address(0));
  // The setting has to be in place while the connection is made and gone before the checks, so
  // that later tests log in as usual. The error is read after this call, which must therefore
  // leave it unchanged.
  RemoveSettings();
  EXPECT_EQ(c.handle, kNoHandle);
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_LOGIN_FAILURE);
}

}  // namespace
