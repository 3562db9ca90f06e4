"""Set-ups that a case names in its "fixture" field and that take more than
files: each can say that the machine cannot give it, and the case is then
reported as skipped, with the reason."""

import errno
import fcntl
import os
import struct
import subprocess
import sys
import termios
import time


class SmallFileSystem:
    """A tiny memory file system at <case directory>/small, to run out of space."""

    def __init__(self, size):
        self.size = size
        self.why_not = ""

    def set_up(self, directory):
        mount_point = os.path.join(directory, "small")
        os.mkdir(mount_point)
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s" % self.size, "tmpfs", mount_point],
                              capture_output=True, text=True)
        self.why_not = "cannot mount a small file system here: " + done.stderr.strip()
        return done.returncode == 0

    def tear_down(self, directory):
        mount_point = os.path.join(directory, "small")
        if os.path.ismount(mount_point):
            subprocess.run(["umount", mount_point], capture_output=True)


class Fifo:
    """A FIFO at <case directory>/fifo. With a text, a writer has written the
    first half of it when the case starts, and writes the rest a moment later
    and closes its end, so that the program has to wait for it. A silent
    writer keeps its end open and never writes."""

    WRITER = ("import sys, time\n"
              "with open(sys.argv[1], 'wb', buffering=0) as fifo:\n"
              "    fifo.write(sys.argv[2].encode()); time.sleep(0.3); fifo.write(sys.argv[3].encode())\n")

    def __init__(self, text=None, silent_writer=False):
        self.text = text
        self.silent_writer = silent_writer
        self.writer = None
        self.holder = self.silent = None
        self.why_not = ""

    def set_up(self, directory):
        path = os.path.join(directory, "fifo")
        os.mkfifo(path)
        if self.silent_writer:
            # Both ends held here: a writer that never writes nor closes.
            self.holder = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
            self.silent = os.open(path, os.O_WRONLY | os.O_NONBLOCK)
        if self.text is None:
            return True
        # A reader of our own lets the writer open at once; its first half then
        # waits in the FIFO, which tells that the writer is under way.
        self.holder = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        half = len(self.text) // 2
        self.writer = subprocess.Popen([sys.executable, "-c", self.WRITER, path, self.text[:half],
                                        self.text[half:]])
        deadline = time.monotonic() + 10
        while waiting_bytes(self.holder) < half and time.monotonic() < deadline:
            time.sleep(0.01)
        self.why_not = "the FIFO's writer did not start"
        return waiting_bytes(self.holder) >= half

    def tear_down(self, directory):
        if self.writer:
            if self.writer.poll() is None:
                self.writer.kill()
            self.writer.wait()
        for fd in (self.holder, self.silent):
            if fd is not None:
                os.close(fd)
        self.writer = self.holder = self.silent = None


def waiting_bytes(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


FIXTURES = {
    "small_fs": SmallFileSystem("64k"),
    "fifo": Fifo(),
    "fifo_with_writer": Fifo("from the writer\n"),
    "fifo_with_silent_writer": Fifo(silent_writer=True),
}


def get(name):
    return FIXTURES.get(name) if name else None


def fill(path):
    """Writes to `path` until its file system has no space left."""
    with open(path, "wb", buffering=0) as handle:
        block = b"\0" * 4096
        while True:
            try:
                handle.write(block)
            except OSError as error:
                if error.errno != errno.ENOSPC:
                    raise
                if len(block) == 1:
                    return
                block = block[: len(block) // 2]
