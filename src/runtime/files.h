// Small pieces of file handling that the save, the journal and the command
// history share: the parts of a path, private directories, and a write that
// does not stop short.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string>

namespace toxan {

// The system call that writes; the save's and the journal's tests replace it
// to simulate a full disk.
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// Writes all `count` bytes through `write`, in chunks of at most `chunk`,
// retrying after a signal and after a short write: 0, or the error of the
// write that failed (`stalled` when one made no progress).
int writeAll(int fd, const void* bytes, std::size_t count, WriteCall write, std::size_t chunk,
             int stalled = EIO);

// The directory part of a path: "." for a bare name.
std::string directoryOf(const std::string& path);
// The last part of a path.
std::string baseNameOf(const std::string& path);

// Makes the directory `dir` and those above it that are missing, each
// private (mode 0700); one that exists is left as it is.
void makePrivateDirectories(const std::string& dir);

}  // namespace toxan
