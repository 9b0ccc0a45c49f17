#pragma once
// File-system helpers of the working folder: whole reads and writes that
// survive interrupted and partial system calls, new files that appear under
// their name only when complete, and the temporary files such writes leave.
#include <dirent.h>
#include <sys/stat.h>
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

// Calls on the folder's names and on kept-open files that a test can make
// fail (setFolderFault); each answers as the system call does, -1 (or null)
// with errno set.
enum class FolderCall { Lstat, Opendir, Readdir, Open, Link, Rename, Fstat };
int folderLstat(const char* path, struct stat* st);
DIR* folderOpendir(const char* path);
dirent* folderReaddir(DIR* d, const char* path);  // null with errno 0 at the end
int folderOpen(const char* path, int flags, mode_t mode = 0);
int folderLink(const char* from, const char* to);
// renameat2 with RENAME_NOREPLACE: EEXIST when `to` exists; EINVAL or
// EOPNOTSUPP where the file system cannot do it.
int folderRenameNoReplace(const char* from, const char* to);
// fstat of a file held open under the name `path`.
int handleFstat(int fd, const std::string& path, struct stat* st);

// Test seam: when set, each call above asks it first with the call, the path
// and the descriptor (-1 for calls on names); a non-zero answer fails the
// call with that errno. Unset by an empty function.
using FolderFault = std::function<int(FolderCall call, const std::string& path, int fd)>;
void setFolderFault(FolderFault fault);

// Gives a file just created in the folder of `path` the rights the folder
// gives: read and write for the group and for others where they may write
// the folder, whatever the umask, the group being the folder's (a setgid
// folder gives it; else where the owner belongs to it). So everyone who may
// write the folder may write the files the programs make there.
void shareLikeFolder(int fd, const std::string& path);

// Creates and opens for writing a file named `prefix` + ".<pid>-<random>.tmp"
// that did not exist before, trying a few random names. `extraFlags` are added
// to open()'s flags (e.g. O_NOFOLLOW). Returns the descriptor and sets `name`,
// or returns -1 with errno set.
int openNewTempFile(const std::string& prefix, int extraFlags, std::string& name);

// How a complete new file takes its name.
enum class Placement {
    Replace,  // rename(): replaces whatever stands under the name, a link included, never following it
    // Only while the name is free, else EEXIST: link(); where the file system
    // refuses links (SMB shares), renameat2 without replacing; where it has
    // neither, the name is created exclusively and the content copied into it.
    IfAbsent,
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
// temporary file is gone afterwards. The new file is shared as
// shareLikeFolder says (`write` may set other rights).
NewFileResult writeNewFile(const std::string& path, const std::string& tempPrefix, Placement placement, bool sync,
                           const std::function<int(int fd, const std::string& tempName)>& write);

// A temporary file this old belongs to no running write any more.
constexpr int kStaleTempSeconds = 3600;

// Removes from the working folder the temporary files that killed writes
// left: regular files named <prefix>.<pid>-<8 hex digits>.tmp whose prefix
// `ours` accepts, last changed at least kStaleTempSeconds ago.
void removeStaleTempFiles(const std::function<bool(std::string_view prefix)>& ours);

}  // namespace korvel
