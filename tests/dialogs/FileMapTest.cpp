// Reading a local file through the layer's read-only mapped views.
#include "platform/FileMap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/Internet.h"
#include "platform/LastError.h"
#include "tests/dialogs/TempDir.h"

namespace {

HANDLE OpenForReading(const std::string& path) {
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Each test must close its handles and unmap its views: the count of live objects taken at the
// start has to be the same at the end.
class FileMapTest : public testing::Test {
 protected:
  void SetUp() override { liveAtStart = LiveFileMapObjectCount(); }
  void TearDown() override { EXPECT_EQ(LiveFileMapObjectCount(), liveAtStart); }

  TempDir dir;
  int liveAtStart = 0;
};

TEST_F(FileMapTest, ViewShowsTheFileAndOutlivesItsHandles) {
  // The length is given because the text holds a zero byte, where a plain C string would stop: 8
  // letters, the zero and 5 more make 14.
  const std::string path = dir.Write("image.bin", std::string("firmware\0bytes", 14));
  const HANDLE file = OpenForReading(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The 99 shows that GetFileSize really writes the high half of the size and does not just leave
  // it alone.
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(file, &high), 14u);
  EXPECT_EQ(high, 0u);
  const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, high, 14, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The order of closing is what is tested: the file goes before the view is made, and the mapping
  // goes before the view is read.
  EXPECT_TRUE(CloseHandle(file));
  const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(CloseHandle(mapping));
  EXPECT_EQ(std::memcmp(view, "firmware\0bytes", 14), 0);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(UnmapViewOfFile(view));
}

TEST_F(FileMapTest, WhatCannotBeOpened) {
  mkdir((dir.path + "/folder").c_str(), 0700);
  for (const std::string& path : {dir.path + "/missing.bin", dir.path + "/folder", std::string()}) {
    EXPECT_EQ(OpenForReading(path), INVALID_HANDLE_VALUE) << path;
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  }
  const std::string path = dir.Write("image.bin", "x");
  // The file exists and can be read, so it is the wish to write that is refused.
  EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr),
            INVALID_HANDLE_VALUE);
}

TEST_F(FileMapTest, EmptyFileOrSizeBeyondTheEndCannotBeMapped) {
  const HANDLE empty = OpenForReading(dir.Write("empty.bin", ""));
  ASSERT_NE(empty, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(empty, nullptr), 0u);
  // A size of 0, 0 means the size of the file, which leaves nothing to map here.
  EXPECT_EQ(CreateFileMappingA(empty, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(empty);

  const HANDLE file = OpenForReading(dir.Write("four.bin", "four"));
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 5, nullptr), nullptr);
  // The high half of 1 asks for 4 GiB plus 4 bytes. A check of the low half alone would accept it,
  // as the file has 4 bytes.
  EXPECT_EQ(CreateFileMappingA(file, nullptr, PAGE_READONLY, 1, 4, nullptr), nullptr);
  const HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // The mapping took the file's size of 4, so a view of 5 bytes does not fit.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 5), nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 1, 0), nullptr);  // not page-aligned
  CloseHandle(mapping);
  CloseHandle(file);
}

TEST_F(FileMapTest, WrongHandlesAreRefused) {
  EXPECT_EQ(GetFileSize(INVALID_HANDLE_VALUE, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 0, nullptr),
            nullptr);
  EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
  EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(CloseHandle(nullptr));
  const HANDLE file = OpenForReading(dir.Write("a.bin", "a"));
  EXPECT_EQ(MapViewOfFile(file, FILE_MAP_READ, 0, 0, 0), nullptr);  // a file is no mapping
  CloseHandle(file);
}

}  // namespace
