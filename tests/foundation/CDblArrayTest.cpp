#include "foundation/CDblArray.h"

#include <gtest/gtest.h>

#include <cstring>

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
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a.Add(k * 1.5), k);
  EXPECT_EQ(a.GetCapacity(), 16);
  EXPECT_EQ(a.Add(99.0), 16);
  EXPECT_EQ(a.GetCapacity(), 25);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(a.At(k), k * 1.5);
  EXPECT_EQ(a.At(16), 99.0);

  CDblArray frame;
  const int expected[] = {16, 25, 38, 58, 88, 133, 200, 301, 452, 679, 1019, 1529};
  int step = 0;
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
  a.Add(7.0);
  EXPECT_EQ(a.GetMin(), 7.0);
  EXPECT_EQ(a.GetMax(), 7.0);
  for (int k = 1; k < 1024; ++k) a.Add(k);
  EXPECT_EQ(a.GetValues(), storage);  // a refill of one frame does not move the storage
}

}  // namespace
