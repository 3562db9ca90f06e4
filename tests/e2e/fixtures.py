"""Set-ups that a case names in its "fixture" field and that take more than
files: each can say that the machine cannot give it, and the case is then
reported as skipped, with the reason."""

import errno
import os
import subprocess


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


FIXTURES = {
    "small_fs": SmallFileSystem("64k"),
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
