/*
 * Checks a string class that owns a block of characters and keeps its length and capacity beside
 * it. The cases read those fields directly, because when a block is kept and when it is replaced
 * is part of what is tested. A shared helper verifies the rules that should hold after
 * construction, cutting, assignment and appending. Several cases use the string's own text as the
 * source, where replacing or overwriting the block too early would destroy the input.
 */
#include "foundation/CStr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the stored length instead of stopping at the first zero, so a wrong length shows up in the
// comparison.
std::string S(const CStr& s) { return std::string(s.buffer, s.length); }

// An empty string also owns a block, so the buffer is never null. The capacity counts the
// terminating zero, and no zero may come before the stored length.
void ExpectInvariants(const CStr& s) {
  ASSERT_NE(s.buffer, nullptr);
  EXPECT_EQ(s.buffer[s.length], '\0');
  EXPECT_LE(s.length + 1, s.capacity);
  EXPECT_EQ(std::string(s.buffer).size(), static_cast<size_t>(s.length));
}

TEST(CStr, ConstructorsSetLengthAndCapacity) {
  CStr empty;
  EXPECT_EQ(empty.length, 0);
  EXPECT_EQ(empty.capacity, 1);
  ExpectInvariants(empty);

  CStr text("hello");
  EXPECT_EQ(S(text), "hello");
  EXPECT_EQ(text.capacity, 6);

  CStr bounded("hello", 3);
  EXPECT_EQ(S(bounded), "hel");
  EXPECT_EQ(bounded.capacity, 4);

  CStr roomy("hi", 10);  // a maximum above the text's length still sizes the block
  EXPECT_EQ(S(roomy), "hi");
  EXPECT_EQ(roomy.capacity, 11);

  CStr copy(text);
  EXPECT_EQ(S(copy), "hello");
  EXPECT_NE(copy.buffer, text.buffer);
  EXPECT_EQ(copy.capacity, 6);

  CStr copyMax(text, 2);
  EXPECT_EQ(S(copyMax), "he");
  EXPECT_EQ(copyMax.capacity, 3);
  for (const CStr* s : {&text, &bounded, &roomy, &copy, &copyMax}) ExpectInvariants(*s);
}

struct SliceCase {
  const char* text;
  char op;  // 'M'id, 'L'eft, 'R'ight
  int a, b;
  const char* expected;
};

// Starts and counts outside the text are cut back instead of refused. For Mid(1, 0x7FFFFFFF) on
// six characters, adding start and count would overflow an int; the expected result is the 6 - 1 =
// 5 characters left.
TEST(CStr, MidLeftRightCutToTheString) {
  const SliceCase cases[] = {
      {"C:\\dir\\file.bin", 'M', 0, 3, "C:\\"},
      {"C:\\dir\\file.bin", 'M', 0, 7, "C:\\dir\\"},
      {"abcdef", 'M', 2, 100, "cdef"},
      {"abcdef", 'M', 6, 5, ""},
      {"abcdef", 'M', 7, 5, ""},
      {"abcdef", 'M', -1, 5, ""},
      {"abcdef", 'M', 1, -3, ""},
      {"abcdef", 'M', 1, 0x7FFFFFFF, "bcdef"},  // the rest, with no overflow on the way
      {"abc", 'L', 0, 0, ""},
      {"abc", 'L', -4, 0, ""},
      {"abc", 'L', 100, 0, "abc"},
      {"abc", 'L', 2, 0, "ab"},
      {"abc", 'R', 0, 0, ""},
      {"abc", 'R', 100, 0, "abc"},
      {"abc", 'R', 2, 0, "bc"},
  };
  for (const SliceCase& c : cases) {
    CStr s(c.text);
    CStr r = c.op == 'M' ? s.Mid(c.a, c.b) : c.op == 'L' ? s.Left(c.a) : s.Right(c.a);
    EXPECT_EQ(S(r), c.expected) << c.text << " " << c.op << c.a << "," << c.b;
    EXPECT_EQ(r.capacity, r.length + 1) << c.text;
    ExpectInvariants(r);
  }
}

TEST(CStr, FindAndReverseFind) {
  struct {
    const char* text;
    const char* what;
    int expected;
  } finds[] = {
      {"\"-a1.2.3.4\"", "\"", 0},
      {"x -a10.0.0.1", "-a", 2},
      {"abc", "abcd", -1},
      {"abc", "", 0},
      {"", "", 0},
      {"aXbX", "X", 1},
      {"abc", "C", -1},
  };
  // An empty search text is found at 0, even in an empty string; one longer than the string gives
  // -1.
  for (const auto& f : finds) EXPECT_EQ(CStr(f.text).Find(f.what), f.expected) << f.text;

  struct {
    const char* text;
    int expected;
  } reverse[] = {{"file.bin", -1}, {"", -1}, {"a\\b\\c", 3}, {"C:\\dir\\file.bin", 6}, {"\\", 0}};
  for (const auto& r : reverse) EXPECT_EQ(CStr(r.text).ReverseFind('\\'), r.expected) << r.text;
}

TEST(CStr, AssignmentKeepsALargeEnoughBlockAndReplacesASmallOne) {
  CStr s("123456789");
  ASSERT_EQ(s.capacity, 10);
  char* block = s.buffer;
  // Three characters and a zero need 4 of the 10 places, so the address must not change. The 20
  // letters below need 21 and force a new block.
  s = "abc";
  EXPECT_EQ(S(s), "abc");
  EXPECT_EQ(s.capacity, 10);
  EXPECT_EQ(s.buffer, block);

  s = "abcdefghijklmnopqrst";
  EXPECT_EQ(S(s), "abcdefghijklmnopqrst");
  EXPECT_EQ(s.capacity, 21);

  CStr other("xy");
  s = other;
  EXPECT_EQ(S(s), "xy");
  EXPECT_EQ(s.capacity, 21);
  s = s;  // self-assignment keeps the text
  EXPECT_EQ(S(s), "xy");
  ExpectInvariants(s);
}

TEST(CStr, AppendGrowsToExactlyTheNeededSize) {
  CStr s("abc");
  ASSERT_EQ(s.capacity, 4);
  // The new capacity is 3 + 2 + 1 = 6, with nothing spare.
  s += "xy";
  EXPECT_EQ(S(s), "abcxy");
  EXPECT_EQ(s.capacity, 6);

  CStr room("ab", 10);
  char* block = room.buffer;
  room += CStr("cd");
  EXPECT_EQ(S(room), "abcd");
  EXPECT_EQ(room.buffer, block);

  // The source is the block that the growth replaces, so it must stay readable until its
  // characters are copied.
  s += s;  // appending itself
  EXPECT_EQ(S(s), "abcxyabcxy");
  ExpectInvariants(s);
}

TEST(CStr, ConcatenationStartsFromACopyOfTheLeft) {
  CStr left("Savro (");
  // Each + works on a copy, so the left operand keeps its text while the chain goes on.
  CStr r = left + "10.0.0.5" + ")";
  EXPECT_EQ(S(r), "Savro (10.0.0.5)");
  EXPECT_EQ(r.capacity, r.length + 1);
  EXPECT_EQ(S(left), "Savro (");
  CStr both = CStr("a") + CStr("b");
  EXPECT_EQ(S(both), "ab");
}

TEST(CStr, SetAcceptsATextInsideItsOwnBlock) {
  CStr s("abcdef");
  // Source and destination overlap: the four characters move two places to the front of the same
  // block.
  s.Set(s.buffer + 2);
  EXPECT_EQ(S(s), "cdef");
  s.Set("");
  EXPECT_EQ(S(s), "");
  ExpectInvariants(s);
}

}  // namespace
