/*
 * Loads files into Memory through CONNECTINPUT and loadFile, and checks the resulting text, the
 * room in front of it, the status and the exact error output. Most tests go through the fixture's
 * load, which passes the room units in through record.status and gets the outcome back in the same
 * field. The tests of pipes, devices and /proc call loadFile directly because they need its read
 * bound or its LoadedText. Files are named relative to the current directory, and StreamCapture
 * collects the messages.
 */
#include "main/loader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "main/temp_directory.h"
#include "runtime/events.h"
#include "runtime/signals.h"
#include "store/memory.h"
#include "support/stream_capture.h"

namespace toxan {
namespace {

class LoaderTest : public ::testing::Test {
 protected:
  // The bounds are offsets into Memory, with dataEnd one past the last byte. The text is taken by
  // length, so zero bytes inside it survive the comparison.
  std::string text(const FileRecord& record) {
    return std::string(reinterpret_cast<const char*>(memory.at(record.dataStart)),
                       record.dataEnd - record.dataStart);
  }
  FileRecord load(const std::string& name, int roomUnits, Region region = Region::Main) {
    FileRecord record(region);
    record.name = PString::truncated(name);
    // The field has two meanings: before the call it is the number of 512-byte units to leave
    // free, afterwards it is 0 for success or 1 for failure.
    record.status = roomUnits;
    CONNECTINPUT(record, memory);
    return record;
  }

  test::StreamCapture capture;
  test::TempDirectory directory;
  Memory memory;
};

TEST_F(LoaderTest, TextModeJoinsCrLfAndKeepsEveryOtherByte) {
  // lfOnly: the file had line ends and none was CR LF (a Linux text file).
  struct Case {
    std::string file, text;
    bool endedWithoutLf, lfOnly;
  };
  // A CR is dropped just when an LF follows it directly, so "\r\r\n" becomes "\r\n" and a lone CR
  // stays. A text without a final LF gets one, even after a CR, while an empty file stays empty.
  // One CR LF is enough to clear lfOnly, and so is having no line end at all. The 14-byte strings
  // need their explicit length because of the zero byte, which the loader must keep along with
  // \x1a.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\nb\n", false, false},
      {"a\nb\n", "a\nb\n", false, true},
      {"a\nb\r\n", "a\nb\n", false, false},
      {"lone\rcr\n", "lone\rcr\n", false, true},
      {"\r\r\n", "\r\n", false, false},
      {"\r\n\r\nx\r\r\n\r", "\n\nx\r\n\r\n", true, false},
      {std::string("nul\0and\x1a"
                   "after\n",
                   14),
       std::string("nul\0and\x1a"
                   "after\n",
                   14),
       false, true},
      {"last line\nwithout", "last line\nwithout\n", true, true},
      {"ends in cr\r", "ends in cr\r\n", true, false},
      {"no line end", "no line end\n", true, false},
      {"", "", false, false},
  };
  for (const Case& c : cases) {
    test::TempDirectory::write("f", c.file);
    FileRecord record = load("f", 0);
    ASSERT_EQ(record.status, 0);
    EXPECT_EQ(text(record), c.text) << testing::PrintToString(c.file);
    EXPECT_EQ(record.lfLineEndsOnly, c.lfOnly) << testing::PrintToString(c.file);
    EXPECT_EQ(record.endedWithoutLf, c.endedWithoutLf) << testing::PrintToString(c.file);
  }
  EXPECT_EQ(capture.errors(), "");
}

// The text starts on a 64-byte boundary, whatever the room before it.
TEST_F(LoaderTest, RoomOfStatusTimes512AheadOfAnAlignedText) {
  test::TempDirectory::write("f", "x\n");
  for (int units : {0, 1, 100}) {
    for (Region region : {Region::Main, Region::Secondary}) {
      FileRecord record = load("f", units, region);
      ASSERT_EQ(record.status, 0);
      // With 100 units the text begins 51200 bytes into the block. As 512 is a multiple of 64, the
      // room can keep the alignment of the block's own start.
      EXPECT_EQ(record.dataStart - record.block, 512u * units) << units;
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory.at(record.dataStart)) % 64, 0u) << units;
      EXPECT_EQ(text(record), "x\n");
    }
  }
}

TEST_F(LoaderTest, NullNamesAreAnEmptyTextAndNeverOpened) {
  // A real file with one of these names shows that the name is recognised before the file system
  // is asked: opening it would give a text that is not empty.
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
  // "nul" is accepted with or without a colon, but "null" needs one, so a file called "null" can
  // still be loaded.
  for (const char* name : {"null", "NULL", "nul.txt", "nul::", "", " nul"}) {
    EXPECT_FALSE(NULL_(makeString(name))) << name;
  }
}

TEST_F(LoaderTest, MissingFileIsNameColonSystemTextWithoutLineEnd) {
  // The 100 units asked for must not leave a block behind: on failure all three offsets are kNull
  // and status changes from 100 to 1.
  FileRecord record = load("missing.txt", 100);
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(record.block, kNull);
  EXPECT_EQ(record.dataStart, kNull);
  EXPECT_EQ(record.dataEnd, kNull);
  EXPECT_EQ(capture.errors(), "missing.txt: No such file or directory");
}

// Only a text that memory cannot hold is refused, before anything is read
// (sparse files: reading them would take their size in memory).
TEST_F(LoaderTest, TextBeyondTheMachinesMemoryIsTooLarge) {
  int fd = ::open("big", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  // 1 << 40 bytes is one tebibyte of apparent size, while the sparse file takes up almost no disk
  // space.
  ASSERT_EQ(::ftruncate(fd, 1LL << 40), 0);
  ::close(fd);
  for (int room : {0, 100}) {
    capture.clearErrors();
    FileRecord record = load("big", room);
    EXPECT_EQ(record.status, 1);
    EXPECT_EQ(record.block, kNull);
    EXPECT_EQ(capture.errors(), "big: file too large\n");
  }
}

TEST_F(LoaderTest, DirectoryIsAReadError) {
  ::mkdir("d", 0700);
  // Linux lets a directory be opened for reading but fails the read with EISDIR, whose system text
  // is what the message must show.
  FileRecord record = load("d", 0);
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(capture.errors(), "d: Is a directory");
}

// A FIFO whose writer has written `bytes` and is still there (`closeWriter`
// false) or gone: a reader of the test's own lets both ends open at once.
class Fifo {
 public:
  explicit Fifo(const std::string& bytes, bool closeWriter = true) {
    ::mkfifo("fifo", 0600);
    // The order matters: a non-blocking open for writing fails with ENXIO while the FIFO has no
    // reader. This descriptor is not read from. It also keeps the written bytes in the pipe after
    // the writer closes, as they would be lost once both ends were shut.
    holder_ = ::open("fifo", O_RDONLY | O_NONBLOCK);
    writer_ = ::open("fifo", O_WRONLY | O_NONBLOCK);
    if (!bytes.empty() &&
        ::write(writer_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
      ADD_FAILURE() << "could not fill the FIFO";
    }
    // The exchange leaves -1 behind, so the destructor does not close the same descriptor number
    // again.
    if (closeWriter) ::close(std::exchange(writer_, -1));
  }
  ~Fifo() {
    if (writer_ >= 0) ::close(writer_);
    ::close(holder_);
  }

 private:
  int holder_ = -1, writer_ = -1;
};

TEST_F(LoaderTest, FilesThatDoNotGiveTheirSizeAreReadToTheirEndOrRefused) {
  struct Case {
    const char* what;
    std::function<std::string()> setUp;  // the name to load
    std::size_t bound;
    std::string text, errors;
  };
  std::unique_ptr<Fifo> fifo;
  std::string proc = test::TempDirectory::read("/proc/version");
  // The bound is inclusive: "12345\n" is 6 bytes and passes with a bound of 6, "123456\n" is 7 and
  // is refused. For a file that states a size, the bound counts the bytes beyond it, so
  // /proc/version, which states 0, fails with a bound of 4. A FIFO without a writer is refused at
  // once instead of being taken as empty.
  const Case cases[] = {
      {"FIFO with data, writer gone",
       [&] {
         fifo = std::make_unique<Fifo>("a\r\nb");
         return "fifo";
       },
       100, "a\nb\n", ""},
      {"FIFO with data up to the bound",
       [&] {
         fifo = std::make_unique<Fifo>("12345\n");
         return "fifo";
       },
       6, "12345\n", ""},
      {"FIFO with data past the bound",
       [&] {
         fifo = std::make_unique<Fifo>("123456\n");
         return "fifo";
       },
       6, "", "fifo: not a regular file, and no end within its first 6 bytes\n"},
      {"FIFO without a writer",
       [] {
         ::mkfifo("lone", 0600);
         return "lone";
       },
       100, "", "lone: no program is writing to this FIFO\n"},
      {"endless device", [] { return "/dev/zero"; }, 4096, "",
       "/dev/zero: not a regular file, and no end within its first 4096 bytes\n"},
      {"empty device", [] { return "/dev/null"; }, 100, "", ""},
      {"file of /proc, size 0", [] { return "/proc/version"; }, 1 << 20, proc, ""},
      {"file of /proc past the bound", [] { return "/proc/version"; }, 4, "",
       "/proc/version: it goes on past the size it gives by more than 4 bytes\n"},
  };
  for (const Case& c : cases) {
    capture.clearErrors();
    std::string name = c.setUp();
    LoadedText loaded;
    int status = loadFile(name, 1, memory, Region::Main, loaded, c.bound);
    EXPECT_EQ(capture.errors(), c.errors) << c.what;
    EXPECT_EQ(status, c.errors.empty() ? 0 : 1) << c.what;
    if (status == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.at(loaded.dataStart)),
                            loaded.dataEnd - loaded.dataStart),
                c.text)
          << c.what;
      EXPECT_EQ(loaded.dataStart - loaded.block, 512u) << c.what;
    }
    // A FIFO or a device has no state that a save could compare with.
    EXPECT_EQ(loaded.state.known, name.starts_with("/proc/")) << c.what;
    // Closing both ends throws away bytes still in the pipe, so the next case, which uses the same
    // "fifo" node, starts empty.
    fifo.reset();
  }
}

TEST_F(LoaderTest, WaitForAWritersDataEndsOnASignal) {
  // With the writer still open and silent there is neither data nor an end of file, so a signal is
  // the one thing that can end the wait.
  Fifo fifo("", false);  // a writer that never writes
  noteSignal(Signal::Interrupt);
  LoadedText loaded;
  EXPECT_EQ(loadFile("fifo", 0, memory, Region::Main, loaded), 1);
  EXPECT_EQ(capture.errors(), "fifo: interrupted while waiting for its text\n");
  EXPECT_FALSE(signalPending(Signal::Interrupt));  // the interrupt was this wait's
  // Unlike an interrupt, a termination ends the wait but stays pending after the load has failed.
  noteSignal(Signal::Terminate);
  EXPECT_EQ(loadFile("fifo", 0, memory, Region::Main, loaded), 1);
  EXPECT_TRUE(takeSignal(Signal::Terminate));  // left for the run to end by
}

TEST_F(LoaderTest, ReloadReleasesTheOldBlockAndReadsTheFileAgain) {
  test::TempDirectory::write("s", "first\n");
  FileRecord record = load("s", 0, Region::Secondary);
  EXPECT_EQ(text(record), "first\n");
  test::TempDirectory::write("s", "second version\n");
  // The first load left status at 0, which this call takes as a request for no room.
  CONNECTINPUT(record, memory);
  EXPECT_EQ(record.status, 0);
  EXPECT_EQ(text(record), "second version\n");
  // "second version\n" is 15 bytes, and one spare makes 16. Had the first block been kept, the
  // region would be larger.
  EXPECT_EQ(memory.size(Region::Secondary), 16u);  // the text and one spare byte
}

TEST_F(LoaderTest, A255ByteNameOverflowsWhenItsZeroByteIsAdded) {
  // Puts TOXAN at the outer end of the call trace, so the report must finish with it.
  RoutineScope main(Routine::TOXAN);
  EXPECT_THROW(load(std::string(255, 'n'), 0), StopRun);
  std::string errors = capture.errors();
  // The addresses in the trace differ between runs, so just the fixed parts are compared: the
  // start, the CONNECTINPUT line and the last 10 characters, " in TOXAN\n".
  EXPECT_EQ(errors.find("String append overflow\n\nCapacity exceeded\nCalled from 0x"), 0u);
  EXPECT_NE(errors.find(" in CONNECTINPUT\nCalled from 0x"), std::string::npos);
  EXPECT_EQ(errors.substr(errors.size() - 10), " in TOXAN\n");
}

TEST_F(LoaderTest, A254ByteNameReachesTheFileSystem) {
  // 254 bytes and the zero byte make 255, which still fits. Linux also allows 255 bytes in a file
  // name, so the answer is a missing file and not a name that is too long.
  FileRecord record = load(std::string(254, 'n'), 0);
  EXPECT_EQ(record.status, 1);
  EXPECT_EQ(capture.errors(), std::string(254, 'n') + ": No such file or directory");
}

}  // namespace
}  // namespace toxan
