// What the window keeps for its views, without a window: the EVM limit as typed, the time
// format, a recording's frames and times, the account of repeated frames, and the samples
// as CSV.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/FrameAnalysis.h"
#include "app/FrameBook.h"
#include "app/Recording.h"
#include "app/ViewOptions.h"
#include "foundation/UtcTime.h"
#include "tests/dialogs/TempDir.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// The data is found from the source folder compiled into the test, not from the working folder.
std::string DataFile(const char* name) {
  return ReadAll(std::string(SAVRO_SOURCE_DIR) + "/tests/data/" + name);
}

// The tenths count only where taken is true; the 0 in the refused rows is a filler.
struct LimitCase {
  const char* text;
  bool taken;
  std::uint32_t tenths;
};

TEST(EvmLimitText, NumbersOfDbFromZeroToSixtyAreTakenInTenths) {
  // 7.25 dB is 72.5 tenths and rounds up to 73, with the blanks around it ignored. The range is
  // checked before rounding: 60.01 would round to 600 but is refused. Signs and exponents are
  // refused even where the value would fit, as in "-0", "+5" and "1e1", while a bare trailing
  // point is accepted.
  const LimitCase cases[] = {
      {"20", true, 200},    {"0", true, 0},      {"60", true, 600},   {"12.5", true, 125},
      {" 7.25 ", true, 73}, {"60.0", true, 600}, {"60.01", false, 0}, {"61", false, 0},
      {"-1", false, 0},     {"-0", false, 0},    {"+5", false, 0},    {"", false, 0},
      {"   ", false, 0},    {"abc", false, 0},   {"20 dB", false, 0}, {"1e1", false, 0},
      {"nan", false, 0},    {"inf", false, 0},   {"2,5", false, 0},   {"5.", true, 50},
  };
  for (const LimitCase& c : cases) {
    // 999 is a value no case yields, so finding it afterwards proves that a refused text leaves
    // the caller's variable untouched.
    std::uint32_t tenths = 999;
    EXPECT_EQ(ParseEvmLimit(c.text, &tenths), c.taken) << c.text;
    EXPECT_EQ(tenths, c.taken ? c.tenths : 999u) << c.text;
  }
}

TEST(EvmLimitText, TheLimitIsTypedBackAsItWouldBeTyped) {
  char text[16];
  // Whole dB are written without a decimal and others with one: 200 gives "20", 125 gives "12.5",
  // and 5 keeps its leading zero as "0.5".
  const std::pair<std::uint32_t, const char*> cases[] = {
      {200, "20"}, {125, "12.5"}, {0, "0"}, {600, "60"}, {5, "0.5"}};
  for (const auto& [tenths, expected] : cases) {
    FormatEvmLimit(tenths, text, sizeof text);
    EXPECT_STREQ(text, expected);
  }
}

TEST(UtcTime, MillisecondsSinceTheEpochInTheOneFormat) {
  char text[kUtcTimeChars];
  // 951782400000 is midnight at the start of 29 February 2000. One millisecond less must fall on
  // the 28th, and one day (86400000 ms) more on 1 March.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {1797806239123, "2026-12-20T22:37:19.123Z"},
      {951782400000 - 1, "2000-02-28T23:59:59.999Z"},
      {951782400000 + 86400000, "2000-03-01T00:00:00.000Z"},  // 2000 is a leap year
  };
  for (const auto& [ms, expected] : cases) {
    FormatUtcTime(ms, text);
    EXPECT_STREQ(text, expected);
  }
}

// Name order, only .bin files, times by file name from frames.tsv.
TEST(RecordingFolder, FramesInNameOrderWithTheirRecordedTimes) {
  TempDir dir;
  const std::string frame = DataFile("rdx-7310-qpsk.bin");
  // Frame 2 is written before frame 1, so the order expected below cannot come from the order of
  // creation.
  dir.Write("frame-000002.bin", frame);
  dir.Write("frame-000001.bin", frame);
  dir.Write("frame-000010.bin", frame.substr(0, 100));
  dir.Write("notes.txt", "not a frame");
  // The first line names another folder and still gives frame 1 its time, since only the file name
  // is matched. Frame 2 has no line and gets an empty time, and the line without a tab is passed
  // over.
  dir.Write("frames.tsv",
            "/elsewhere/frame-000001.bin\t2026-12-20T22:37:19.123Z\n"
            "frame-000010.bin\t2026-12-20T22:37:21.000Z\n"
            "garbage line\n");
  Recording recording;
  ASSERT_TRUE(recording.Open(dir.path));
  // The 100-byte file counts as a frame here: its length is judged only when it is read.
  ASSERT_EQ(recording.Count(), 3);
  EXPECT_EQ(recording.Name(0), "frame-000001.bin");
  EXPECT_EQ(recording.Name(1), "frame-000002.bin");
  EXPECT_EQ(recording.Name(2), "frame-000010.bin");
  EXPECT_EQ(recording.Time(0), "2026-12-20T22:37:19.123Z");
  EXPECT_EQ(recording.Time(1), "");
  EXPECT_EQ(recording.Time(2), "2026-12-20T22:37:21.000Z");
  FrameBytes bytes;
  ASSERT_TRUE(recording.Read(0, &bytes));
  EXPECT_EQ(bytes.length, 2050);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.bytes), 2050), frame);
  EXPECT_FALSE(recording.Read(2, &bytes));  // too short to be a frame
  // Valid indexes are 0 to 2; one past the end returns false like an unreadable frame.
  EXPECT_FALSE(recording.Read(3, &bytes));
}

// An empty folder, one holding only the list of times, and one that does not exist are all refused
// the same way.
TEST(RecordingFolder, AFolderWithoutFramesIsRefused) {
  TempDir dir;
  Recording recording;
  EXPECT_FALSE(recording.Open(dir.path));
  dir.Write("frames.tsv", "");
  EXPECT_FALSE(recording.Open(dir.path));
  EXPECT_FALSE(recording.Open(dir.path + "/missing"));
}

// Fetches of the given frames, one after the other; "x" a failed fetch.
FrameBook Fetches(const std::vector<std::string>& frames) {
  FrameBook book;
  for (const std::string& frame : frames) {
    if (frame == "x") {
      // A failed fetch ends without a Receive. Its 0.5 s differs from the 0.01 s of a good one, so
      // a test can tell which fetch was timed last.
      book.FetchEnded(false, 0.5, 0);
      continue;
    }
    // Receive hands over the bytes first, then FetchEnded closes the fetch with its outcome, its
    // duration and the frame's time.
    book.Receive(reinterpret_cast<const unsigned char*>(frame.data()),
                 static_cast<int>(frame.size()));
    book.FetchEnded(true, 0.01, 1000);
  }
  return book;
}

TEST(FrameAccount, RepeatedFramesAreCountedAndThreeInARowAreStale) {
  const std::string a = DataFile("rdx-7310-qpsk.bin");
  std::string b = a;
  // Byte 100 is the first byte of sample 50, so the two frames differ in one sample by the
  // smallest step.
  b[100] = static_cast<char>(b[100] ^ 1);  // one bit apart
  const std::string shortA = a.substr(0, 2048);

  // Each frame is compared with the one just before it: the third differs from b, so only the
  // fourth and fifth are repeats. Two in a row are not yet stale.
  FrameBook book = Fetches({a, b, a, a, a});
  EXPECT_EQ(book.fetched, 5);
  EXPECT_EQ(book.repeated, 2);
  EXPECT_FALSE(book.Stale());
  book = Fetches({a, a, a, a});
  EXPECT_EQ(book.repeated, 3);
  EXPECT_TRUE(book.Stale());
  // The total of repeats stays at 3 while the run that makes the book stale starts over.
  book = Fetches({a, a, a, a, b});
  EXPECT_EQ(book.repeated, 3);
  EXPECT_FALSE(book.Stale());      // a fresh frame ends it
  book = Fetches({a, shortA, a});  // the same samples without the trailer are another frame
  EXPECT_EQ(book.repeated, 0);
  // The second a still counts as a repeat, so a failure in between does not make the book forget
  // the last frame. The time of the last fetch is kept for failures too.
  book = Fetches({a, "x", a, "x"});  // a failed fetch is neither
  EXPECT_EQ(book.fetched, 2);
  EXPECT_EQ(book.failed, 2);
  EXPECT_EQ(book.repeated, 1);
  EXPECT_EQ(book.lastFetchS, 0.5);
}

TEST(FrameAccount, TheFrameShownStaysWhileLaterOnesArrive) {
  const std::string a = DataFile("rdx-7310-qpsk.bin");
  const std::string b = DataFile("rdx-7310-8psk.bin");
  FrameBook book = Fetches({a});
  double i[1] = {128}, q[1] = {128};
  // Show makes the latest frame the shown one. The Receive after it must replace only the latest,
  // so the shown frame keeps its bytes and its time of 1000, not 2000.
  book.Show(2, i, q, 1);
  book.Receive(reinterpret_cast<const unsigned char*>(b.data()), static_cast<int>(b.size()));
  book.FetchEnded(true, 0.01, 2000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(book.shown.bytes), 2050), a);
  EXPECT_EQ(book.shown.timeMs, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(book.latest.bytes), 2050), b);
}

TEST(FrameAccount, CollectorsFillOnlyWhileTheirItemIsOn) {
  FrameBook book;
  // Four points, one in each corner, so a single collected frame leaves a count of 1 at (200,
  // 200).
  double i[4] = {200, 56, 56, 200}, q[4] = {200, 200, 56, 56};
  // The first flag switches the density map and the second the trend; 1.0 is the time and 20.0 the
  // EVM that a trend point keeps.
  book.Collect(false, false, 1.0, 2, i, q, 4, 20.0);
  EXPECT_EQ(book.density.FrameCount(), 0);
  EXPECT_EQ(book.trend.Size(), 0);
  book.Collect(true, false, 2.0, 2, i, q, 4, 20.0);
  EXPECT_EQ(book.density.FrameCount(), 1);
  EXPECT_EQ(book.density.Count(200, 200), 1);
  EXPECT_EQ(book.trend.Size(), 0);
  book.Collect(false, true, 3.0, 2, i, q, 4, 20.0);
  EXPECT_EQ(book.density.FrameCount(), 1);
  ASSERT_EQ(book.trend.Size(), 1);
  EXPECT_EQ(book.trend.At(0).evmDb, 20.0);
  EXPECT_EQ(book.trend.At(0).timeS, 3.0);
  book.Collect(false, true, 4.0, 0, i, q, 4, 20.0);  // "NONE": nothing to trend
  EXPECT_EQ(book.trend.Size(), 1);
}

// The newline that ends the last row does not add an empty line, so a full export gives 1025
// lines: the header and 1024 rows.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each row against the analysis's own ideal point, recomputed here.
TEST(SamplesExport, OneRowPerSampleWithItsIdealPointAndError) {
  const std::string bytes = DataFile("rdx-7310-16qam.bin");
  FrameBytes frame;
  std::copy(bytes.begin(), bytes.end(), frame.bytes);
  frame.length = static_cast<int>(bytes.size());
  // The code is two bytes read as one number, high byte first.
  const int formatCode = 0 * 256 + 5;
  const std::vector<std::string> lines = Lines(SamplesCsv(frame, formatCode));
  ASSERT_EQ(lines.size(), 1025u);
  EXPECT_EQ(lines[0], "index,i,q,ideal_i,ideal_q,error");
  const EvmReference* reference = FrameReference(formatCode);
  ASSERT_NE(reference, nullptr);
  // The first two samples, one from the middle and the last. Sample k lies at bytes 2k and 2k + 1,
  // so 1023 reads bytes 2046 and 2047. Without the unsigned cast, values above 127 could come out
  // negative.
  for (int k : {0, 1, 511, 1023}) {
    const int i = static_cast<unsigned char>(bytes[2 * k]);
    const int q = static_cast<unsigned char>(bytes[2 * k + 1]);
    const IdealPoint ideal = IdealPointOfSample(*reference, i, q);
    std::ostringstream expected;
    // The classic locale keeps the point as decimal mark and adds no digit grouping, either of
    // which would otherwise upset the commas between columns. Four decimals apply to the ideal
    // point and the error; k, i and q are integers. The error is the straight distance: 3 off in i
    // and 4 off in q gives 5.0000.
    expected.imbue(std::locale::classic());
    expected << k << ',' << i << ',' << q << std::fixed << std::setprecision(4) << ',' << ideal.i
             << ',' << ideal.q << ','
             << std::sqrt((i - ideal.i) * (i - ideal.i) + (q - ideal.q) * (q - ideal.q));
    EXPECT_EQ(lines[static_cast<std::size_t>(k) + 1], expected.str());
  }
}

TEST(SamplesExport, NoConstellationLeavesTheIdealAndErrorEmpty) {
  const std::string bytes = DataFile("rdx-7310-none.bin");
  FrameBytes frame;
  std::copy(bytes.begin(), bytes.end(), frame.bytes);
  frame.length = static_cast<int>(bytes.size());
  const std::vector<std::string> lines = Lines(SamplesCsv(frame, 0));
  ASSERT_EQ(lines.size(), 1025u);
  const std::string expected = "7," + std::to_string(static_cast<unsigned char>(bytes[14])) + "," +
                               std::to_string(static_cast<unsigned char>(bytes[15])) + ",,,";
  EXPECT_EQ(lines[8], expected);
}

}  // namespace
