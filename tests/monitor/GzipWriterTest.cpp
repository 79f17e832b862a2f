// The gzip of a response body, in pieces compressed side by side: whatever the body's length
// against the piece's, and however many threads help, zlib and Python's gzip (independent
// readers) read back exactly the body, from one member with the right CRC and length.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "monitor/GzipWriter.h"
#include "tests/dialogs/TempDir.h"

using monitor::GzipWriter;

namespace {

// What zlib reads back from a gzip stream; "<bad>" when it is not one member ending there.
std::string Gunzip(const std::string& gzip) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + 15) != Z_OK) return "<bad>";
  std::string out;
  char buffer[1 << 16];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  stream.avail_in = static_cast<uInt>(gzip.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  const bool whole = result == Z_STREAM_END && stream.avail_in == 0;
  inflateEnd(&stream);
  return whole ? out : "<bad>";
}

// Text that repeats as an exposition does, with a counter that changes on every line.
std::string Body(std::size_t bytes) {
  std::string body;
  for (int k = 0; body.size() < bytes; ++k) {
    body += "savro_frames_total{modem=\"sim-" + std::to_string(k % 997) + "\"} " +
            std::to_string(k * 7919) + "\n";
  }
  body.resize(bytes);
  return body;
}

TEST(GzipWriter, ReadsBackAsTheBodyWhateverItsLengthAndHelpers) {
  const std::size_t piece = GzipWriter::kPieceBytes;
  const std::size_t lengths[] = {0,     1,         1000,          piece - 1,
                                 piece, piece + 1, 5 * piece + 7, 40 * piece};
  for (const unsigned helpers : {0u, 1u, 3u}) {
    GzipWriter gzip(helpers);
    for (const std::size_t length : lengths) {
      const std::string body = Body(length);
      std::string out;
      ASSERT_TRUE(gzip.Compress(body, &out)) << length;
      EXPECT_EQ(Gunzip(out), body) << length << " bytes, " << helpers << " helpers";
      if (length >= 1000) {
        EXPECT_LT(out.size(), body.size() / 4) << length;
      }
    }
  }
}

// A body expected and then not compressed, or compressed without being expected, changes
// nothing for the next.
TEST(GzipWriter, AnExpectationWithoutABodyLeavesItAsItWas) {
  GzipWriter gzip(2);
  const std::string body = Body(10 * GzipWriter::kPieceBytes);
  std::string out;
  for (int round = 0; round < 3; ++round) {
    gzip.Expect();
    gzip.Idle();
    gzip.Expect();
    ASSERT_TRUE(gzip.Compress(body, &out));
    gzip.Idle();
    EXPECT_EQ(Gunzip(out), body) << round;
    ASSERT_TRUE(gzip.Compress(body, &out));
    EXPECT_EQ(Gunzip(out), body) << round;
  }
}

TEST(GzipWriter, PythonsGzipReadsItToo) {
  if (access("/usr/bin/python3", X_OK) != 0) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  const std::string body = Body(7 * GzipWriter::kPieceBytes + 123);
  std::string out;
  GzipWriter gzip(3);
  ASSERT_TRUE(gzip.Compress(body, &out));
  const std::string path = dir.path + "/body.gz";
  std::ofstream(path, std::ios::binary) << out;
  ChildProcess python({"/usr/bin/python3", "-c",
                       "import gzip, hashlib, sys\n"
                       "print(hashlib.sha256(gzip.open(sys.argv[1]).read()).hexdigest())",
                       path});
  std::string printed;
  ASSERT_EQ(python.Finish(&printed, 20000), 0);
  std::string plain = dir.path + "/body";
  std::ofstream(plain, std::ios::binary) << body;
  ChildProcess sum({"/usr/bin/sha256sum", plain});
  std::string expected;
  ASSERT_EQ(sum.Finish(&expected, 20000), 0);
  EXPECT_EQ(printed.substr(0, 64), expected.substr(0, 64));
}

}  // namespace
