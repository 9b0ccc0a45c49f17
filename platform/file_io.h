#pragma once
// File-system helpers of the working folder: whole reads and writes that
// survive interrupted and partial system calls, new files that appear under
// their name only when complete, and the temporary files such writes leave.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace korvel {

// Reads up to `n` bytes at offset `at`, stopping early only at the end of the
// file; `got` says how many arrived. False on a read error (errno set).
bool preadAll(int fd, void* buf, size_t n, off_t at, size_t& got);

// Writes all `n` bytes at offset `at`. False when a write fails or stalls.
bool pwriteAll(int fd, const void* buf, size_t n, off_t at);

// Writes all `n` bytes at the file position. Returns 0, or the errno of the
// failure (ENOSPC for a write that stalls); `done` says how many went out.
int writeAll(int fd, const void* buf, size_t n, size_t& done);

// Reads from the file position to the end of the file into `out`. Returns 0,
// or the errno of a failed read, or EFBIG once more than `limit` bytes came.
int readAll(int fd, std::string& out, size_t limit);
// The size of each read readAll makes.
constexpr size_t kReadAllBlock = 16384;

// For tests: the `nth` call of preadAll or readAll from now on (counting
// from 1) fails with `err` before it reads anything; 0 disarms it.
void injectReadError(unsigned long nth, int err);
// Whether the injected read error is still to come.
bool readErrorPending();

// Creates and opens for writing a file named `prefix` + ".<pid>-<random>.tmp"
// that did not exist before, trying a few random names. `extraFlags` are added
// to open()'s flags (e.g. O_NOFOLLOW). Returns the descriptor and sets `name`,
// or returns -1 with errno set.
int openNewTempFile(const std::string& prefix, int extraFlags, std::string& name);

// How a complete new file takes its name.
enum class Placement {
    Replace,   // rename(): replaces whatever stands under the name, a link included, never following it
    IfAbsent,  // link(): only while the name is free, else EEXIST
};

// The step at which writeNewFile failed, with its errno.
struct NewFileResult {
    enum Step { Done, Create, Write, Place } step = Done;
    int err = 0;
    bool ok() const { return step == Done; }
};

// Writes a new file under the temporary name `tempPrefix` + ".<pid>-<random>.tmp"
// (never through a link), then gives it the name `path`: no reader ever sees
// part of it. `write` fills the open file (it gets the descriptor and the
// temporary name) and returns 0 or an errno; it may throw. With `sync` the
// data reaches the disk before the file gets its name. Whatever happens, the
// temporary file is gone afterwards.
NewFileResult writeNewFile(const std::string& path, const std::string& tempPrefix, Placement placement, bool sync,
                           const std::function<int(int fd, const std::string& tempName)>& write);

// A temporary file this old belongs to no running write any more.
constexpr int kStaleTempSeconds = 3600;

// Removes from the working folder the temporary files that killed writes
// left: regular files named <prefix>.<pid>-<8 hex digits>.tmp whose prefix
// `ours` accepts, last changed at least kStaleTempSeconds ago.
void removeStaleTempFiles(const std::function<bool(std::string_view prefix)>& ours);

}  // namespace korvel
