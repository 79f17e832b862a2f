/*
 * Checks a growable array of doubles that keeps its minimum and maximum up to date while values
 * are added. The cases follow the array through its life: empty, growing, losing its last value,
 * emptied and refilled. Exact capacities, addresses and error texts are compared, so a change of
 * the growth rule or a message shows up here. The last cases cover the appender, which writes a
 * run of values into free places and must leave the same array as adding them one at a time.
 */
#include "foundation/CDblArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/WinException.h"
#include "platform/LastError.h"

namespace {

TEST(CDblArray, StartsEmptyWithSixteenPlaces) {
  CDblArray a;
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 16);
  EXPECT_EQ(a.GetMin(), 0.0);
  EXPECT_EQ(a.GetMax(), 0.0);
}

TEST(CDblArray, GrowsByHalfPlusOneKeepingTheValues) {
  CDblArray a;
  // Add returns the index it stored at. Sixteen values fill the first block without growth; the
  // seventeenth takes it to 16 + 8 + 1 = 25 places.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a.Add(k * 1.5), k);
  EXPECT_EQ(a.GetCapacity(), 16);
  EXPECT_EQ(a.Add(99.0), 16);
  EXPECT_EQ(a.GetCapacity(), 25);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a.At(k), k * 1.5);
  EXPECT_EQ(a.At(16), 99.0);

  CDblArray frame;
  const int expected[] = {16, 25, 38, 58, 88, 133, 200, 301, 452, 679, 1019, 1529};
  int step = 0;
  // The expected capacity moves on one entry when a growth is seen, each time c + c / 2 + 1 with
  // the half rounded down: 25 + 12 + 1 = 38, and 1019 + 509 + 1 = 1529. Twelve capacities mean
  // eleven growths.
  for (int k = 0; k < 1024; ++k) {
    frame.Add(k);
    if (frame.GetCapacity() != expected[step]) {
      EXPECT_EQ(frame.GetCapacity(), expected[++step]);
    }
  }
  EXPECT_EQ(step, 11);
  EXPECT_EQ(frame.GetCapacity(), 1529);
}

TEST(CDblArray, AddingAnElementOfItselfSurvivesTheMove) {
  CDblArray a;
  for (int k = 0; k < 16; ++k) a.Add(k);
  a.Add(a.At(3));  // the reference points into the storage that the growth replaces
  EXPECT_EQ(a.At(16), 3.0);
}

TEST(CDblArray, TracksMinimumAndMaximumWithStrictComparisons) {
  CDblArray a;
  a.Add(5);
  a.Add(3);
  a.Add(9);
  EXPECT_EQ(a.GetMin(), 3.0);
  EXPECT_EQ(a.GetMax(), 9.0);
  a.Add(3);
  EXPECT_EQ(a.GetMin(), 3.0);
  EXPECT_EQ(a.GetMax(), 9.0);
}

TEST(CDblArray, DeleteLastRecomputesFromEveryElement) {
  CDblArray a;
  a.Add(3);
  a.Add(1);
  a.Add(2);
  // The remaining 3 and 1 sit at the two ends, so a scan that skipped either one would give a
  // wrong extreme.
  a.DeleteLast();
  EXPECT_EQ(a.GetCount(), 2);
  EXPECT_EQ(a.GetMin(), 1.0);
  EXPECT_EQ(a.GetMax(), 3.0);

  CDblArray one;
  one.Add(7);
  one.DeleteLast();
  EXPECT_EQ(one.GetCount(), 0);
  EXPECT_EQ(one.GetMin(), 0.0);
  EXPECT_EQ(one.GetMax(), 0.0);

  // The exception must carry the last error that was current at the throw, so a recognisable
  // number is set first.
  plat::SetLastError(87);
  try {
    one.DeleteLast();
    FAIL() << "no exception";
  } catch (WinException e) {
    EXPECT_STREQ(e.message, "CDblArray: DeleteLast() on empty array");
    EXPECT_EQ(e.errorCode, 87u);
  }
  EXPECT_EQ(one.GetCount(), 0);
}

TEST(CDblArray, AtOutOfBoundsNamesTheIndexAndTheCount) {
  CDblArray a;
  for (int k = 0; k < 5; ++k) a.Add(k);
  struct {
    int index;
    const char* text;
  } cases[] = {
      {5, "CDblArray: 5 out of bounds, max = 5"},
      {-1, "CDblArray: -1 out of bounds, max = 5"},
      {1000, "CDblArray: 1000 out of bounds, max = 5"},
  };
  // The "max" in the text is the count, one above the last valid index: with five values, index 5
  // is already refused.
  for (const auto& c : cases) {
    try {
      a.At(c.index);
      ADD_FAILURE() << c.index;
    } catch (const WinException& e) {
      EXPECT_STREQ(e.message, c.text);
    }
  }
  EXPECT_EQ(a.At(4), 4.0);
}

TEST(CDblArray, DeleteAllKeepsStorageAndFiguresUntilTheNextAdd) {
  CDblArray a;
  for (int k = 0; k < 1024; ++k) a.Add(k);
  const double* storage = a.GetValues();
  a.DeleteAll();
  EXPECT_EQ(a.GetCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 1529);
  EXPECT_EQ(a.GetMin(), 0.0);
  EXPECT_EQ(a.GetMax(), 1023.0);
  // 7 lies between the stale extremes 0 and 1023, so ordinary comparisons would change neither.
  // The first value after emptying must replace both.
  a.Add(7.0);
  EXPECT_EQ(a.GetMin(), 7.0);
  EXPECT_EQ(a.GetMax(), 7.0);
  for (int k = 1; k < 1024; ++k) a.Add(k);
  EXPECT_EQ(a.GetValues(), storage);  // a refill of one frame does not move the storage
}

TEST(CDblArray, RoomCountsTheFreePlacesOnceAValueStartedTheExtremes) {
  const struct {
    int adds;
    int room;
  } cases[] = {{0, 0}, {1, 15}, {15, 1}, {16, 0}, {17, 8}, {25, 0}, {1024, 505}};
  // An empty array has free places but reports none, because its extremes are not started: the
  // first value has to go through Add. Seventeen values leave 25 - 17 = 8.
  for (const auto& c : cases) {
    CDblArray a;
    for (int k = 0; k < c.adds; ++k) a.Add(k);
    EXPECT_EQ(a.Room(), c.room) << c.adds << " values";
    a.DeleteAll();
    EXPECT_EQ(a.Room(), 0) << "emptied after " << c.adds;
  }
}

// Compares bytes because == takes 0.0 and -0.0 as equal and a NaN as different from itself.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The first value through Add, the rest through an appender: the array ends as if every
// value had gone through Add, extremes included (strict comparisons: a later -0.0 does not
// replace 0.0, a NaN changes neither).
TEST(CDblArray, AnAppenderAddsARunAsAddWould) {
  const double nan = std::nan("");
  const struct {
    const char* name;
    std::vector<double> values;
  } cases[] = {
      {"Rising", {1, 2, 3, 4, 5}},
      {"Falling", {5, 4, 3, 2, 1}},
      {"NewMinimumThenMaximum", {100, 20, 220, 20, 220, 128}},
      {"EqualValues", {7, 7, 7}},
      {"NegativeZeroAfterZero", {0.0, -0.0, 3.0}},
      {"ZeroAfterNegativeZero", {-0.0, 0.0, -3.0}},
      {"NaNInTheRun", {4.0, nan, 9.0, 1.0}},
      {"FillsTheRoomExactly", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
  };
  for (const auto& c : cases) {
    CDblArray added;
    for (double v : c.values) added.Add(v);

    CDblArray appended;
    appended.Add(c.values[0]);
    // The run has to fit into the free places beforehand; the longest case needs 15 and has
    // exactly 15.
    ASSERT_GE(appended.Room(), static_cast<int>(c.values.size()) - 1) << c.name;
    {
      // The inner block ends the appender's life before the array is read and compared.
      CDblArray::Appender run(appended);
      for (std::size_t k = 1; k < c.values.size(); ++k) run.Add(c.values[k]);
    }
    ASSERT_EQ(appended.GetCount(), added.GetCount()) << c.name;
    for (int k = 0; k < added.GetCount(); ++k) {
      EXPECT_TRUE(SameBits(appended.At(k), added.At(k))) << c.name << " at " << k;
    }
    EXPECT_TRUE(SameBits(appended.GetMin(), added.GetMin())) << c.name << " " << added.GetMin();
    EXPECT_TRUE(SameBits(appended.GetMax(), added.GetMax())) << c.name << " " << added.GetMax();
    EXPECT_EQ(appended.GetCapacity(), 16) << c.name;
    EXPECT_EQ(appended.Room(), 16 - added.GetCount()) << c.name;
  }
}

}  // namespace
