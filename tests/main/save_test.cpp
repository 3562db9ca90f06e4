/*
 * Saves texts through saveText and writeRescueFile into a temporary directory and checks what is
 * on disk afterwards: contents, inode, mode, attributes, leftover files and the exact messages. A
 * changed inode shows that a new file was renamed into place, an unchanged one that the target was
 * written over. Failures are produced by swapping entries of the table behind saveCalls for
 * functions that set errno. The fixture puts that table back, and many tests do so earlier, before
 * they look at the results. The text that could not be saved is then looked for in an emergency
 * file.
 */
#include "main/save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/temp_directory.h"
#include "runtime/events.h"
#include "support/stream_capture.h"

namespace toxan {
namespace {

using test::TempDirectory;

// A disk that fills up: writes after the first `allowedWrites` fail.
int allowedWrites = 0;
ssize_t fullDiskWrite(int fd, const void* bytes, size_t count) {
  // The count is lowered on failing calls too and goes below zero, so once the allowance is used
  // up the writes keep failing until a test sets it again.
  if (allowedWrites-- > 0) return ::write(fd, bytes, count);
  errno = ENOSPC;
  return -1;
}
// The next sync fails (a disk that reports an error once), later ones work.
bool syncFailsOnce = false;
int failingFsync(int fd) {
  // One failure is enough to stop the save. The emergency file written after it can then be synced
  // normally.
  if (!syncFailsOnce) return ::fsync(fd);
  syncFailsOnce = false;
  errno = EIO;
  return -1;
}
// This fails on each call, so a rescue that succeeds while it is installed cannot depend on this
// rename.
int failingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

int refusedAttribute(int, const char*, const void*, size_t, int) {
  errno = EPERM;
  return -1;
}

// An access ACL that gives one more user read access: owner rw, user 65534
// r, group r, mask r, others nothing.
std::string readerAcl() {
  // Builds the value of system.posix_acl_access as Linux takes it: a 4-byte version, then entries
  // of 8 bytes for tag, permissions and id. Five entries make 44 bytes. The kernel wants them in
  // this order, and 0xFFFFFFFF is the id of entries that name no particular user.
  std::string acl;
  auto add32 = [&](std::uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  auto entry = [&](std::uint16_t tag, std::uint16_t permissions, std::uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&permissions), 2);
    add32(id);
  };
  add32(2);
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 4, 65534);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return acl;
}

std::string attribute(const std::string& path, const char* name) {
  char value[256];
  ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  // The value has no terminating zero, so its length comes from the call. "(none)" keeps a missing
  // attribute apart from an empty one, and also stands for other errors, such as a value over 256
  // bytes.
  return n < 0 ? std::string("(none)") : std::string(value, static_cast<std::size_t>(n));
}

// A rescue that finds no room beside the target or in the current directory
// tries $HOME and $TMPDIR: in these tests they lead nowhere.
class RescuePlacesElsewhere {
 public:
  RescuePlacesElsewhere() {
    for (const char* variable : kVariables) {
      const char* value = std::getenv(variable);
      // The value is copied because setenv may invalidate the pointer from getenv. An empty
      // optional records that the variable was not set, which the destructor restores with
      // unsetenv and not with an empty value.
      saved_.emplace_back(value ? std::optional<std::string>(value) : std::nullopt);
      ::setenv(variable, "/nonexistent", 1);
    }
  }
  ~RescuePlacesElsewhere() {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

 private:
  static constexpr const char* kVariables[] = {"HOME", "TMPDIR"};
  // Holds one entry per name in kVariables, in the same order; the destructor pairs them by index.
  std::vector<std::optional<std::string>> saved_;
};

class SaveTest : public ::testing::Test {
 protected:
  ~SaveTest() override { saveCalls() = original; }
  bool save(const std::string& name, const std::string& text) {
    return saveText(PString::truncated(name), TextPieces(text));
  }
  static ino_t inode(const std::string& path) {
    // Zeroed first, so a failed stat gives inode 0 and not a stray value.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_ino;
  }
  static mode_t mode(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
  }
  // Nothing but the named files is in the directory (no temporary left).
  static int entries(const std::string& directory) {
    // -A also lists names that begin with a dot, as the temporaries of a save do. A plain ls would
    // miss one left behind.
    return std::stoi(runCommand("ls -A '" + directory + "' | wc -l"));
  }
  static std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    ::pclose(pipe);
    return output;
  }

  // Must be taken before a test changes the table, which holds because members are initialised
  // before the test body runs.
  SaveCalls original = saveCalls();
  RescuePlacesElsewhere elsewhere;
  test::StreamCapture capture;
  TempDirectory directory;
};

TEST_F(SaveTest, TextModeWritesCrLfAndColonBWritesBytesAsTheyAre) {
  EXPECT_TRUE(save("t", "a\nb\n"));
  // The ":b" is taken off the name and turns the line end conversion off. The explicit length of 6
  // is needed for the zero byte in the middle.
  EXPECT_TRUE(save("bin:b", std::string("a\r\n\0\x1a\n", 6)));
  EXPECT_EQ(TempDirectory::read("t"), "a\r\nb\r\n");
  EXPECT_EQ(TempDirectory::read("bin"), std::string("a\r\n\0\x1a\n", 6));
  EXPECT_FALSE(TempDirectory::exists("bin:b"));
  EXPECT_EQ(entries(directory.path()), 2);
  EXPECT_EQ(capture.errors(), "");
}

TEST_F(SaveTest, ReplacedFileKeepsItsMode) {
  TempDirectory::write("f", "old\n");
  ::chmod("f", 0640);
  ino_t before = inode("f");
  EXPECT_TRUE(save("f", "new\n"));
  EXPECT_EQ(TempDirectory::read("f"), "new\r\n");
  EXPECT_EQ(mode("f"), 0640u);
  EXPECT_NE(inode("f"), before);  // a new file took its place in one step
  EXPECT_EQ(entries(directory.path()), 1);
}

TEST_F(SaveTest, NewFileGetsTheUsualMode) {
  // The mask is fixed because the expected mode depends on it: 0666 without 022 is 0644. It
  // belongs to the whole process, so it is put back right after the save.
  mode_t mask = ::umask(022);
  EXPECT_TRUE(save("new", "x\n"));
  ::umask(mask);
  EXPECT_EQ(mode("new"), 0644u);
}

TEST_F(SaveTest, SymbolicLinkChainIsFollowedAndKept) {
  ::mkdir("sub", 0700);
  TempDirectory::write("sub/real", "old\n");
  ::symlink("real", "sub/inner");
  ::symlink("sub/inner", "outer");
  // "outer" leads to "sub/inner", whose target "real" is relative to "sub" and not to the current
  // directory. A save that resolved it wrongly would create a new "real" here.
  EXPECT_TRUE(save("outer", "new\n"));
  EXPECT_EQ(TempDirectory::read("sub/real"), "new\r\n");
  struct stat status {};
  ASSERT_EQ(::lstat("outer", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  // lstat looks at the link itself. With stat, a link replaced by a regular file could not be told
  // from one that is still there.
  ASSERT_EQ(::lstat("sub/inner", &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(SaveTest, DanglingLinkCreatesTheFileItNames) {
  ::symlink("target", "link");
  EXPECT_TRUE(save("link", "x\n"));
  EXPECT_EQ(TempDirectory::read("target"), "x\r\n");
}

TEST_F(SaveTest, HardLinksStayOneFileWhetherTheTextGrowsOrShrinks) {
  TempDirectory::write("h1", "the old text, rather long\n");
  ::link("h1", "h2");
  ino_t before = inode("h1");
  // A rename would give h1 a new inode and leave h2 with the old text, so the save has to write in
  // place. The first text takes 7 bytes on disk against the old 26, so without truncation the old
  // tail would remain. The second grows the file to 10002 bytes.
  for (const std::string& text : {std::string("short\n"), std::string(10000, 'g') + "\n"}) {
    EXPECT_TRUE(save("h1", text));
    EXPECT_EQ(inode("h1"), before);
    std::string onDisk = text;
    onDisk.insert(onDisk.size() - 1, "\r");
    EXPECT_EQ(TempDirectory::read("h2"), onDisk);
  }
}

TEST_F(SaveTest, FailedWriteLeavesTheOriginalAndKeepsTheTextInAnEmergencyFile) {
  TempDirectory::write("f", "original\n");
  saveCalls().write = fullDiskWrite;
  // With no write allowed the rescue fails as well, hence the second message and an empty-handed
  // result: the original is then the one file in the directory.
  allowedWrites = 0;
  EXPECT_FALSE(save("f", "edited\n"));
  saveCalls() = original;
  EXPECT_EQ(TempDirectory::read("f"), "original\n");
  EXPECT_EQ(capture.errors(),
            "\nCouldn't save file f : No space left on device\nf is as it was\n"
            "The edited text could not be kept: No space left on device\n");
  EXPECT_EQ(entries(directory.path()), 1);  // no temporary and no half-written rescue
}

TEST_F(SaveTest, FailedSyncOrRenameKeepsTheOriginalAndWritesTheEmergencyFile) {
  struct Case {
    bool syncFails;
    const char* report;
    const char* rescue;
  };
  // The second case finds f.emergency from the first still there and has to move on to
  // f.emergency-1. The two rescues and f make the 3 entries counted at the end.
  const Case cases[] = {
      {true, "\nCouldn't save file f : Input/output error\nf is as it was\n", "f.emergency"},
      {false, "\nCouldn't save file f : Invalid cross-device link\nf is as it was\n", "f.emergency-1"},
  };
  for (const Case& c : cases) {
    TempDirectory::write("f", "original\n");
    capture.clearErrors();
    saveCalls().fsync = failingFsync;
    syncFailsOnce = c.syncFails;
    // In this case failingFsync passes its calls through, so the save gets as far as the rename.
    if (!c.syncFails) saveCalls().rename = failingRename;
    EXPECT_FALSE(save("f", "edited\n"));
    saveCalls() = original;
    EXPECT_EQ(TempDirectory::read("f"), "original\n");
    EXPECT_EQ(TempDirectory::read(c.rescue), "edited\r\n");
    EXPECT_EQ(capture.errors(), std::string(c.report) + "The edited text is kept in " + c.rescue + "\n");
  }
  EXPECT_EQ(entries(directory.path()), 3);
}

TEST_F(SaveTest, EmergencyFileNeverReplacesAnExistingFile) {
  TempDirectory::write("out.emergency", "older rescue\n");
  TempDirectory::write("out.emergency-1", "another\n");
  // The true asks for the bytes as they are, which is why the rescue ends in "\n" and not "\r\n".
  EXPECT_EQ(writeRescueFile("out", TextPieces("text\n"), true, "emergency"), "out.emergency-2");
  EXPECT_EQ(TempDirectory::read("out.emergency"), "older rescue\n");
  EXPECT_EQ(TempDirectory::read("out.emergency-2"), "text\n");
  EXPECT_EQ(capture.errors(), "The edited text is kept in out.emergency-2\n");
}

TEST_F(SaveTest, RescueWithEveryNameTakenRemovesNoneOfThem) {
  TempDirectory::write("out.emergency", "0\n");
  // Together with the name without a number this fills 1000 names, up to -999. The rescue then
  // gives up with an empty name and must not delete a file it did not create.
  for (int n = 1; n < 1000; ++n) TempDirectory::write("out.emergency-" + std::to_string(n), "n\n");
  EXPECT_EQ(writeRescueFile("out", TextPieces("text\n"), true, "emergency"), "");
  EXPECT_EQ(TempDirectory::read("out.emergency"), "0\n");
  EXPECT_EQ(TempDirectory::read("out.emergency-999"), "n\n");
  EXPECT_EQ(entries(directory.path()), 1000);
}

// Before a file is written over in place, the whole new text is in a synced
// copy; a write that breaks off in the middle leaves it there, named, and a
// save that completes removes it.
TEST_F(SaveTest, InPlaceWriteKeepsAWholeCopyUntilTheTargetIsSynced) {
  TempDirectory::write("h1", "old\n");
  ::link("h1", "h2");
  saveCalls().write = fullDiskWrite;
  // The text is short enough for one write per file, so the count decides exactly which file
  // fails.
  allowedWrites = 1;  // the copy is written, the target is not
  EXPECT_FALSE(save("h1", "new\n"));
  saveCalls() = original;
  EXPECT_EQ(capture.errors(),
            "\nCouldn't save file h1 : No space left on device\nh1 may be incomplete\n"
            "The edited text is kept in h1.emergency\n");
  EXPECT_EQ(TempDirectory::read("h1.emergency"), "new\r\n");
  ::unlink("h1.emergency");
  // Once the target is complete the copy must go, leaving just h1 and h2.
  EXPECT_TRUE(save("h1", "newer\n"));
  EXPECT_EQ(TempDirectory::read("h2"), "newer\r\n");
  EXPECT_EQ(entries(directory.path()), 2);
}

// Without any place for that copy, the target is not touched.
TEST_F(SaveTest, InPlaceWriteWithoutRoomForTheCopyLeavesTheTargetAsItWas) {
  TempDirectory::write("h1", "old\n");
  ::link("h1", "h2");
  saveCalls().write = fullDiskWrite;
  // The copy comes before the first change to the target, so a failure here is reported as "is as
  // it was", not as "may be incomplete".
  allowedWrites = 0;
  EXPECT_FALSE(save("h1", "new\n"));
  saveCalls() = original;
  EXPECT_EQ(TempDirectory::read("h2"), "old\n");
  EXPECT_EQ(capture.errors(),
            "\nCouldn't save file h1 : No space left on device\nh1 is as it was\n"
            "The edited text could not be kept: No space left on device\n");
}

TEST_F(SaveTest, TargetThatCannotBeCreatedIsTheOpenFailureAfterTheRescue) {
  ::mkdir("d", 0700);
  RoutineScope main(Routine::TOXAN);
  // A target that cannot be opened ends the run with StopRun, whereas a failed write makes save
  // return false. The text must be on disk before the exception leaves, as nothing after it would
  // keep it.
  EXPECT_THROW(save("d/missing/out", "text\n"), StopRun);
  // Nothing can be made beside the target: the rescue goes to the current directory.
  EXPECT_EQ(TempDirectory::read("out.emergency"), "text\r\n");
  std::string errors = capture.errors();
  // A position of 0 means the rescue message comes first, ahead of the open failure and its call
  // trace.
  EXPECT_EQ(errors.find("The edited text is kept in out.emergency\n\n"
                        "Couldn't open file : : No such file or directory\nCalled from 0x"),
            0u);
}

TEST_F(SaveTest, DirectoryAsTargetIsAnOpenFailure) {
  ::mkdir("d", 0700);
  EXPECT_THROW(save("d", "text\n"), StopRun);
  EXPECT_NE(capture.errors().find("Couldn't open file : : Is a directory\n"), std::string::npos);
  EXPECT_EQ(TempDirectory::read("d.emergency"), "text\r\n");
}

TEST_F(SaveTest, ReplacedFileKeepsItsExtendedAttributesAndAcl) {
  TempDirectory::write("f", "old\n");
  std::string acl = readerAcl();
  if (::setxattr("f", "user.note", "kept", 4, 0) != 0 ||
      ::setxattr("f", "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
    GTEST_SKIP() << "this file system takes no extended attributes or ACLs: " << std::strerror(errno);
  }
  // The ACL is read back from the file, so the comparison is with what the file system stored. The
  // mode is also taken after this point, because setting an ACL can change the group bits.
  std::string aclBefore = attribute("f", "system.posix_acl_access");
  mode_t modeBefore = mode("f");
  ino_t before = inode("f");
  EXPECT_TRUE(save("f", "new\n"));
  // A new inode shows that the attributes were copied to another file, not simply left on the old
  // one.
  EXPECT_NE(inode("f"), before);
  EXPECT_EQ(TempDirectory::read("f"), "new\r\n");
  EXPECT_EQ(attribute("f", "user.note"), "kept");
  EXPECT_EQ(attribute("f", "system.posix_acl_access"), aclBefore);
  EXPECT_EQ(mode("f"), modeBefore);
}

TEST_F(SaveTest, AttributeThatCannotBeCarriedOverMakesTheSaveWriteInPlace) {
  TempDirectory::write("f", "the old text\n");
  if (::setxattr("f", "user.note", "kept", 4, 0) != 0) GTEST_SKIP() << "no extended attributes here";
  ino_t before = inode("f");
  saveCalls().fsetxattr = refusedAttribute;
  EXPECT_TRUE(save("f", "new\n"));
  saveCalls() = original;
  // Replacing the file would lose the attribute, so the save keeps the inode and writes over it.
  // The attribute survives because the file itself does.
  EXPECT_EQ(inode("f"), before);
  EXPECT_EQ(TempDirectory::read("f"), "new\r\n");
  EXPECT_EQ(attribute("f", "user.note"), "kept");
  // Neither the abandoned replacement nor the copy made for the in-place write may remain.
  EXPECT_EQ(entries(directory.path()), 1);
}

TEST_F(SaveTest, FileChangedOrReplacedSinceItWasLoadedIsNotOverwritten) {
  struct Case {
    const char* what;
    const char* target;
    std::function<void()> meanwhile;
    bool saved;
  };
  // "your\n" has the same 5 bytes as "mine\n", so size alone cannot show the change. The "./f"
  // case needs the target to be recognised as the loaded file although the names differ. A removed
  // file, or a target other than the loaded one, does not stop the save.
  const Case cases[] = {
      {"written over, same size", "f", [] { TempDirectory::write("f", "your\n"); }, false},
      {"replaced by another file", "f",
       [] {
         TempDirectory::write("g", "theirs\n");
         ::rename("g", "f");
       },
       false},
      {"the same file under another name", "./f", [] { TempDirectory::write("f", "theirs\n"); }, false},
      // A rewrite of the same size whose modification time was put back
      // (cp -p, touch -r) is seen by the change time, which a change of the
      // mode alone also moves: that cannot be told apart, and is refused.
      {"rewritten with its time put back", "f",
       [] {
         struct stat old {};
         ::stat("f", &old);
         TempDirectory::write("f", "your\n");
         struct timespec times[2] = {{0, UTIME_OMIT}, old.st_mtim};
         ::utimensat(AT_FDCWD, "f", times, 0);
       },
       false},
      {"only its mode changed", "f", [] { ::chmod("f", 0600); }, false},
      {"removed: nothing to lose", "f", [] { ::unlink("f"); }, true},
      {"another file is the target", "other", [] { TempDirectory::write("f", "theirs\n"); }, true},
  };
  for (const Case& c : cases) {
    TempDirectory::write("f", "mine\n");
    ::unlink("other");
    ::unlink("f.emergency");
    struct stat status {};
    ::stat("f", &status);
    LoadedFile loaded{"f", stateOf(status)};
    // A change of the same size within the clock tick of the load would not
    // be seen: the file is made older first.
    struct timespec earlier = status.st_mtim;
    earlier.tv_sec -= 10;
    // The loaded state and the file on disk get the same modification time, ten seconds back, so a
    // write made now has a different one. UTIME_OMIT leaves the access time alone.
    loaded.state.modified = earlier;
    struct timespec times[2] = {{0, UTIME_OMIT}, earlier};
    ::utimensat(AT_FDCWD, "f", times, 0);
    c.meanwhile();
    capture.clearErrors();
    // Read after the change and before the save, so the later comparison shows that the other
    // program's text survived.
    std::string theirs = TempDirectory::exists("f") ? TempDirectory::read("f") : "";
    EXPECT_EQ(saveText(OutputName{c.target, false}, TextPieces("edited\n"), &loaded), c.saved) << c.what;
    if (c.saved) {
      EXPECT_EQ(TempDirectory::read(c.target), "edited\r\n") << c.what;
      continue;
    }
    EXPECT_EQ(TempDirectory::read("f"), theirs) << c.what;
    EXPECT_EQ(TempDirectory::read("f.emergency"), "edited\r\n") << c.what;
    EXPECT_EQ(capture.errors(), std::string("\nCouldn't save file ") + c.target +
                                    " : it has changed since it was read\n" + c.target + " is as it was\n" +
                                    "The edited text is kept in " + c.target + ".emergency\n")
        << c.what;
  }
}

// Another program writes the file while the save writes the new text: the
// last look, just before the rename or the first byte written over the
// target, sees it, and the new text goes to the emergency file.
std::function<void()> duringSync;
int syncWithAChangeMeanwhile(int fd) {
  // The action is cleared before it runs, so it happens in the first sync and not again when a
  // later file is synced.
  if (duringSync) std::exchange(duringSync, nullptr)();
  return ::fsync(fd);
}

TEST_F(SaveTest, ChangeMadeWhileTheNewTextIsWrittenIsNotOverwritten) {
  // Unlinked, the first sync comes before the rename; linked, it comes before the target is
  // written over. Both paths must notice the added line and give the same messages. The leftovers
  // of the first round are removed so that the emergency file gets the same name again.
  for (bool linked : {false, true}) {
    ::unlink("f.emergency");
    ::unlink("g");
    TempDirectory::write("f", "mine\n");
    if (linked) ::link("f", "g");  // written over in place
    struct stat status {};
    ::stat("f", &status);
    LoadedFile loaded{"f", stateOf(status)};
    saveCalls().fsync = syncWithAChangeMeanwhile;
    // The stream is a temporary object, closed at the end of the statement, so the line has
    // reached the file before the sync goes on.
    duringSync = [] { std::ofstream("f", std::ios::app) << "their line\n"; };
    capture.clearErrors();
    EXPECT_FALSE(saveText(OutputName{"f", false}, TextPieces("edited\n"), &loaded)) << linked;
    saveCalls() = original;
    EXPECT_EQ(TempDirectory::read("f"), "mine\ntheir line\n") << linked;
    EXPECT_EQ(TempDirectory::read("f.emergency"), "edited\r\n") << linked;
    EXPECT_EQ(capture.errors(),
              "\nCouldn't save file f : it has changed since it was read\nf is as it was\n"
              "The edited text is kept in f.emergency\n")
        << linked;
  }
}

// A run killed between naming its temporary and the rename leaves it: the
// next save beside it removes it, unless its process still runs.
TEST_F(SaveTest, TemporaryOfAProcessThatIsGoneIsRemovedByTheNextSave) {
  pid_t gone = ::fork();
  // _exit skips the exit handlers and buffered output that the child inherited from the test
  // program. Waiting for the child then removes its process entry, as an exited child that was not
  // waited for would still count as existing.
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  std::string stale = ".toxan-" + std::to_string(gone) + "-r1.tmp";
  // The parent of the test is another process that is running, so a temporary with its number must
  // stay.
  std::string running = ".toxan-" + std::to_string(::getppid()) + "-r1.tmp";
  TempDirectory::write(stale, "a whole text\n");
  TempDirectory::write(running, "another run's\n");
  // Shares the prefix but lacks the process number and the ending, so the cleanup must leave it
  // alone.
  TempDirectory::write(".toxan-notes", "not a temporary\n");
  EXPECT_TRUE(save("f", "text\n"));
  EXPECT_FALSE(TempDirectory::exists(stale));
  EXPECT_TRUE(TempDirectory::exists(running));
  EXPECT_TRUE(TempDirectory::exists(".toxan-notes"));
}

TEST_F(SaveTest, DeviceIsWrittenInPlace) {
  ::symlink("/dev/null", "sink");
  // Going through a link in the test directory puts any emergency file there and not in /dev.
  EXPECT_TRUE(save("sink", "gone\n"));
  ::symlink("/dev/full", "full");
  EXPECT_FALSE(save("full", "kept\n"));
  EXPECT_EQ(TempDirectory::read("full.emergency"), "kept\r\n");
  // /dev/full refuses writes with ENOSPC. For a device the report has no line on the state of the
  // target, neither "is as it was" nor "may be incomplete".
  EXPECT_EQ(
      capture.errors(),
      "\nCouldn't save file full : No space left on device\nThe edited text is kept in full.emergency\n");
}

}  // namespace
}  // namespace toxan
