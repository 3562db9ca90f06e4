#include "main/loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "main/temp_directory.h"
#include "runtime/events.h"
#include "store/memory.h"
#include "support/stream_capture.h"

namespace toxan {
namespace {

class LoaderTest : public ::testing::Test {
 protected:
  std::string text(const FileRecord& record) {
    return std::string(reinterpret_cast<const char*>(memory.at(record.dataStart)),
                       record.dataEnd - record.dataStart);
  }
  FileRecord load(const std::string& name, int roomUnits, Region region = Region::Main) {
    FileRecord record(region);
    record.name = PString::truncated(name);
    record.status = roomUnits;
    CONNECTINPUT(record, memory);
    return record;
  }

  test::StreamCapture capture;
  test::TempDirectory directory;
  Memory memory;
};

TEST_F(LoaderTest, TextModeJoinsCrLfAndKeepsEveryOtherByte) {
  struct Case {
    std::string file, text;
    bool endedWithoutLf;
  };
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n", false},
      {"a\nb\n", "a\nb\n", false},
      {"lone\rcr\n", "lone\rcr\n", false},
      {"\r\r\n", "\r\n", false},
      {"\r\n\r\nx\r\r\n\r", "\n\nx\r\n\r\n", true},
      {std::string("nul\0and\x1a"
                   "after\n",
                   14),
       std::string("nul\0and\x1a"
                   "after\n",
                   14),
       false},
      {"last line\nwithout", "last line\nwithout\n", true},
      {"ends in cr\r", "ends in cr\r\n", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    test::TempDirectory::write("f", c.file);
    FileRecord record = load("f", 0);
    ASSERT_EQ(record.status, 0);
    EXPECT_EQ(text(record), c.text) << testing::PrintToString(c.file);
    EXPECT_EQ(record.endedWithoutLf, c.endedWithoutLf) << testing::PrintToString(c.file);
  }
  EXPECT_EQ(capture.errors(), "");
}

TEST_F(LoaderTest, RoomOfStatusTimes512AheadOfTheText) {
  test::TempDirectory::write("f", "x\n");
  FileRecord record = load("f", 100);
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(record.dataStart - record.block, 51200u);
  EXPECT_EQ(record.dataEnd - record.dataStart, 2u);
}

TEST_F(LoaderTest, NullNamesAreAnEmptyTextAndNeverOpened) {
  test::TempDirectory::write("nul", "a file that must not be read\n");
  for (const char* name : {"nul", "NUL:", "Null:"}) {
    FileRecord record = load(name, 1);
    EXPECT_EQ(record.status, 0) << name;
    EXPECT_EQ(record.dataStart, record.dataEnd) << name;
    EXPECT_EQ(record.dataStart - record.block, 512u) << name;
  }
}

TEST(NullName, OnlyTheThreeNamesInAnyCase) {
  for (const char* name : {"nul", "NUL", "Nul:", "NULL:", "null:"})
    EXPECT_TRUE(NULL_(makeString(name))) << name;
  for (const char* name : {"null", "NULL", "nul.txt", "nul::", "", " nul"}) {
    EXPECT_FALSE(NULL_(makeString(name))) << name;
  }
}

TEST_F(LoaderTest, MissingFileIsNameColonSystemTextWithoutLineEnd) {
  FileRecord record = load("missing.txt", 100);
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(record.block, kNull);
  EXPECT_EQ(record.dataStart, kNull);
  EXPECT_EQ(record.dataEnd, kNull);
  EXPECT_EQ(capture.errors(), "missing.txt: No such file or directory");
}

TEST_F(LoaderTest, FourGibibytesOrSizePlusRoomPast32BitsIsTooLarge) {
  struct Case {
    long long size;
    int room;
  };
  // Sparse files: nothing is read before the size is checked.
  const Case cases[] = {{1LL << 32, 0}, {(1LL << 32) - 51200 + 1, 100}, {(1LL << 33) + 5, 0}};
  for (const Case& c : cases) {
    capture.clearErrors();
    int fd = ::open("big", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, c.size), 0);
    ::close(fd);
    FileRecord record = load("big", c.room);
    EXPECT_EQ(record.status, 1) << c.size;
    EXPECT_EQ(capture.errors(), "big: file too large\n") << c.size;
  }
}

TEST_F(LoaderTest, DirectoryIsAReadError) {
  ::mkdir("d", 0700);
  FileRecord record = load("d", 0);
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(capture.errors(), "d: Is a directory");
}

TEST_F(LoaderTest, ReloadReleasesTheOldBlockAndReadsTheFileAgain) {
  test::TempDirectory::write("s", "first\n");
  FileRecord record = load("s", 0, Region::Secondary);
  EXPECT_EQ(text(record), "first\n");
  test::TempDirectory::write("s", "second version\n");
  CONNECTINPUT(record, memory);
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(text(record), "second version\n");
  EXPECT_EQ(memory.size(Region::Secondary), 16u);  // the text and one spare byte
}

TEST_F(LoaderTest, A255ByteNameOverflowsWhenItsZeroByteIsAdded) {
  RoutineScope main(Routine::TOXAN);
  EXPECT_THROW(load(std::string(255, 'n'), 0), StopRun);
  std::string errors = capture.errors();
  EXPECT_EQ(errors.find("String append overflow\n\nCapacity exceeded\nCalled from 0x"), 0u);
  EXPECT_NE(errors.find(" in CONNECTINPUT\nCalled from 0x"), std::string::npos);
  EXPECT_EQ(errors.substr(errors.size() - 10), " in TOXAN\n");
}

TEST_F(LoaderTest, A254ByteNameReachesTheFileSystem) {
  FileRecord record = load(std::string(254, 'n'), 0);
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(capture.errors(), std::string(254, 'n') + ": No such file or directory");
}

}  // namespace
}  // namespace toxan
