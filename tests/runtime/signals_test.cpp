/*
 * These tests send real signals to the process and check how they are recorded, how they wake a
 * waiting read, and how a process ends by one. A handler sets a flag for its signal and makes a
 * wake descriptor readable; the flag is taken and the descriptor drained separately. Tests that
 * need a second process fork a child, and the terminal test builds a pseudo-terminal.
 */
#include "runtime/signals.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/streams.h"

namespace toxan {
namespace {

// Installs the real handlers for one test and puts the defaults back after.
class SignalsTest : public ::testing::Test {
 protected:
  void SetUp() override { installSignalHandlers(); }
  void TearDown() override { uninstallSignalHandlers(); }
};

bool wakeReadable() {
  // A timeout of 0 makes this a look without waiting.
  pollfd probe{signalWakeFd(), POLLIN, 0};
  return ::poll(&probe, 1, 0) == 1;
}

TEST_F(SignalsTest, EachSignalSetsItsOwnFlagOnceAndWakesThePipe) {
  for (Signal kind : {Signal::Interrupt, Signal::HangUp, Signal::Terminate, Signal::Quit,
                      Signal::WindowChange, Signal::Continue}) {
    SCOPED_TRACE(signalNumber(kind));
    // A signal raised by a thread for itself is handled before raise returns, so the checks below
    // need no wait.
    ASSERT_EQ(::raise(signalNumber(kind)), 0);
    EXPECT_TRUE(wakeReadable());
    drainSignalWake();
    EXPECT_FALSE(wakeReadable());
    // Draining the wake descriptor leaves the flag alone; only takeSignal clears it, which is why
    // the second take fails.
    EXPECT_TRUE(signalPending(kind));
    EXPECT_TRUE(takeSignal(kind));
    EXPECT_FALSE(takeSignal(kind));
    EXPECT_FALSE(stopSignalPending());
  }
}

TEST_F(SignalsTest, TerminatingSignalsAreTakenOneAtATimeAndInterruptIsNotOne) {
  ::raise(SIGINT);
  ::raise(SIGQUIT);
  ::raise(SIGHUP);
  EXPECT_TRUE(stopSignalPending());
  Signal which = Signal::Interrupt;
  ASSERT_TRUE(takeTerminatingSignal(which));
  // The hang-up comes out first although SIGQUIT was raised before it, so the order is not that of
  // arrival.
  EXPECT_EQ(which, Signal::HangUp);
  ASSERT_TRUE(takeTerminatingSignal(which));
  EXPECT_EQ(which, Signal::Quit);
  EXPECT_FALSE(takeTerminatingSignal(which));
  EXPECT_TRUE(takeSignal(Signal::Interrupt));
}

TEST_F(SignalsTest, WriteToAPipeWithoutReaderFailsInsteadOfKilling) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // With the default action SIGPIPE would end the whole test program here; the installed handling
  // turns it into an ordinary EPIPE error.
  EXPECT_EQ(::write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  ::close(fds[1]);
}

TEST_F(SignalsTest, ABlockedConsoleReadReturnsWhenASignalComes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t parent = ::getpid();
  pid_t child = ::fork();
  // The child waits 50 ms to give the parent time to block in read. It leaves by _exit so that it
  // does not run the test program's own exit work.
  if (child == 0) {
    ::usleep(50 * 1000);
    ::kill(parent, SIGWINCH);
    ::_exit(0);
  }
  FdInputSource source(fds[0]);
  std::uint8_t buffer[8];
  // The write end stays open and nothing is written, so neither data nor an end of file can end
  // this read.
  EXPECT_EQ(source.read(buffer, sizeof buffer), InputSource::kSignalled);
  EXPECT_TRUE(takeSignal(Signal::WindowChange));
  ::waitpid(child, nullptr, 0);
  ::close(fds[0]);
  ::close(fds[1]);
}

// A pseudo-terminal: Ctrl-D typed at it is ignored, and closing its master
// side (the terminal going away) is a read error.
TEST(TerminalInput, CtrlDIsIgnoredAndAHangUpIsAnError) {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  FdInputSource source(slave);
  ASSERT_TRUE(source.interactive());
  // At the start of a line each Ctrl-D makes the terminal deliver a read of zero bytes. The source
  // must go past both within one call and return the line.
  std::string typed = "\x04\x04x\n";
  ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  std::uint8_t buffer[16];
  long n = source.read(buffer, sizeof buffer);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), n > 0 ? n : 0), "x\n");
  ::close(master);
  EXPECT_EQ(source.read(buffer, sizeof buffer), -1);
  ::close(slave);
}

TEST(EndBySignal, TheParentSeesTheSignal) {
  for (int number : {SIGINT, SIGHUP, SIGTERM}) {
    pid_t child = ::fork();
    if (child == 0) {
      // Installed after the fork, so the handlers of the test program itself stay as they were.
      installSignalHandlers();  // a handled signal is still raised with its default action
      endBySignal(number);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The signal number below has a meaning only if the child was ended by a signal, hence the
    // assertion first.
    ASSERT_TRUE(WIFSIGNALED(status)) << number;
    EXPECT_EQ(WTERMSIG(status), number);
  }
}

}  // namespace
}  // namespace toxan
