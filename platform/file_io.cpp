/*
 * Wraps the system calls made on the working folder: reads and writes loop over EINTR and short
 * transfers, and each call first asks a test seam (a countdown for reads, a fault function for
 * folder calls) whether to fail. writeNewFile builds a file under a name from openNewTempFile,
 * lets a callback fill it, optionally syncs it, then places it by rename or through
 * placeIfAbsent's chain of link, non-replacing rename and exclusive copy. removeStaleTempFiles
 * recognizes the names openNewTempFile makes and deletes old ones.
 */
#include "file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace korvel {

namespace {

std::atomic<unsigned long> readsToInjection{0};
std::atomic<int> injectedError{0};

// Whether this read is the one a test made fail (errno is set then).
bool injectedReadFails()
{
    unsigned long left = readsToInjection.load(std::memory_order_relaxed);
    // Takes one count without going below zero; a failed exchange reloads `left`, so two racing
    // readers never take the same count.
    while (left != 0 && !readsToInjection.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {}
    // Only the call that took the count from 1 to 0 fails: with injectReadError(3, EIO) the first
    // two reads see 3 and 2 and go on, the third sees 1 and fails, later ones see 0.
    if (left != 1) return false;
    errno = injectedError.load(std::memory_order_relaxed);
    return true;
}

FolderFault& folderFault()
{
    static FolderFault fault;
    return fault;
}

// The injected errno for a call, 0 when none.
int injected(FolderCall call, const char* path, int fd)
{
    const FolderFault& f = folderFault();
    if (!f) return 0;
    const int err = f(call, path ? path : "", fd);
    // errno is set so the wrapper can return -1 or null without calling the system, as the real
    // call would on failure.
    if (err != 0) errno = err;
    return err;
}

}  // namespace

void injectReadError(unsigned long nth, int err)
{
    injectedError.store(err, std::memory_order_relaxed);
    readsToInjection.store(nth, std::memory_order_relaxed);
}

bool readErrorPending() { return readsToInjection.load(std::memory_order_relaxed) != 0; }

void setFolderFault(FolderFault fault) { folderFault() = std::move(fault); }

int folderLstat(const char* path, struct stat* st)
{
    return injected(FolderCall::Lstat, path, -1) ? -1 : ::lstat(path, st);
}

DIR* folderOpendir(const char* path) { return injected(FolderCall::Opendir, path, -1) ? nullptr : ::opendir(path); }

dirent* folderReaddir(DIR* d, const char* path)
{
    if (injected(FolderCall::Readdir, path, -1)) return nullptr;
    // readdir leaves errno alone at the end of the folder, so clearing it first tells the end
    // (null, errno 0) from a failure.
    errno = 0;
    return ::readdir(d);
}

int folderOpen(const char* path, int flags, mode_t mode)
{
    return injected(FolderCall::Open, path, -1) ? -1 : ::open(path, flags, mode);
}

// The fault is asked with the name to be created, not the existing one.
int folderLink(const char* from, const char* to) { return injected(FolderCall::Link, to, -1) ? -1 : ::link(from, to); }

int folderRenameNoReplace(const char* from, const char* to)
{
    return injected(FolderCall::Rename, to, -1) ? -1 : ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int handleFstat(int fd, const std::string& path, struct stat* st)
{
    return injected(FolderCall::Fstat, path.c_str(), fd) ? -1 : ::fstat(fd, st);
}

void shareLikeFolder(int fd, const std::string& path)
{
    // The folder is the part before the last slash: "data/a.dbf" gives "data", "a.dbf" gives ".",
    // "/a.dbf" gives "/".
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat dir {};
    struct stat file {};
    // When either cannot be read, the file keeps the rights it has.
    if (::stat(folder.c_str(), &dir) != 0 || ::fstat(fd, &file) != 0) return;
    mode_t add = 0;
    if (dir.st_mode & S_IWGRP) {
        // Only the folder's group: another group of the owner must not get write.
        if (file.st_gid != dir.st_gid && ::fchown(fd, static_cast<uid_t>(-1), dir.st_gid) == 0)
            file.st_gid = dir.st_gid;
        // Where the change of group failed, as for an owner outside the folder's group, no group
        // rights are added.
        if (file.st_gid == dir.st_gid) add |= S_IRGRP | S_IWGRP;
    }
    if (dir.st_mode & S_IWOTH) add |= S_IROTH | S_IWOTH;
    // Only the nine permission bits are kept, and fchmod runs only when a wanted bit is missing: a
    // 0644 file in a group-writable folder of its group becomes 0664.
    if ((file.st_mode & add) != add) (void)::fchmod(fd, (file.st_mode & 0777) | add);
}

bool preadAll(int fd, void* buf, size_t n, off_t at, size_t& got)
{
    got = 0;
    // The injected failure is checked once per call, before any byte is read.
    if (injectedReadFails()) return false;
    while (got < n) {
        ssize_t r = ::pread(fd, static_cast<char*>(buf) + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return false;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return true;
}

bool pwriteAll(int fd, const void* buf, size_t n, off_t at)
{
    size_t done = 0;
    while (done < n) {
        ssize_t r = ::pwrite(fd, static_cast<const char*>(buf) + done, n - done, at + static_cast<off_t>(done));
        if (r < 0 && errno == EINTR) continue;
        // A write of zero bytes is a stall and ends the loop like an error.
        if (r <= 0) return false;
        done += static_cast<size_t>(r);
    }
    return true;
}

int writeAll(int fd, const void* buf, size_t n, size_t& done)
{
    done = 0;
    while (done < n) {
        ssize_t r = ::write(fd, static_cast<const char*>(buf) + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        // Zero bytes written would loop forever, so it is reported as a full disk.
        if (r == 0) return ENOSPC;
        done += static_cast<size_t>(r);
    }
    return 0;
}

int readAll(int fd, std::string& out, size_t limit)
{
    // Bytes are appended to what `out` already holds, and those count towards the limit.
    if (injectedReadFails()) return errno;
    char buf[kReadAllBlock];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) return 0;
        out.append(buf, static_cast<size_t>(r));
        // The check follows the append, so `out` may pass the limit by up to one block: with a
        // limit of 20000, EFBIG comes with 32768 bytes held.
        if (out.size() > limit) return EFBIG;
    }
}

int openNewTempFile(const std::string& prefix, int extraFlags, std::string& name)
{
    std::random_device rd;
    int fd = -1;
    // Only a name already taken (EEXIST) leads to another try; after 16 taken names the result is
    // -1 with errno EEXIST and `name` holds the last one tried.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        // The pid and a random value in lowercase hex padded to eight digits, the form tempPrefix
        // recognizes.
        std::snprintf(suffix, sizeof suffix, ".%d-%08x.tmp", static_cast<int>(::getpid()), rd());
        name = prefix + suffix;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | extraFlags, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

namespace {

// Whether link() failed because the file system has no links (SMB shares,
// some FUSE file systems), not because of the name or the rights.
bool noLinksHere(int err) { return err == EPERM || err == EOPNOTSUPP || err == ENOSYS; }

// Copies the whole file `from` into the new, empty file `to`.
int copyInto(const std::string& from, int to, bool sync)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) return errno;
    char buf[16384];
    int err = 0;
    for (off_t at = 0;;) {
        size_t got = 0;
        // Input and output use the same offsets, so each block lands where it was read.
        if (!preadAll(in, buf, sizeof buf, at, got)) {
            err = errno;
            break;
        }
        if (got == 0) break;
        if (!pwriteAll(to, buf, got, at)) {
            // A stalled write may leave errno at 0; it then counts as a full disk.
            err = errno != 0 ? errno : ENOSPC;
            break;
        }
        at += static_cast<off_t>(got);
    }
    ::close(in);
    // Synced only when everything was copied.
    if (err == 0 && sync && ::fsync(to) != 0) err = errno;
    return err;
}

// Gives the complete temporary file `tmp` the name `path` while that name is
// free; 0 or the errno (EEXIST when it is taken). `tmp` is gone afterwards.
int placeIfAbsent(const std::string& tmp, const std::string& path, bool sync)
{
    // link() succeeds only while `path` is free; the file then has both names and removing `tmp`
    // leaves `path`. Any error other than a missing link feature, EEXIST included, ends here with
    // `tmp` removed.
    int err = folderLink(tmp.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (!noLinksHere(err)) {
        ::unlink(tmp.c_str());
        return err;
    }
    if (folderRenameNoReplace(tmp.c_str(), path.c_str()) == 0) return 0;
    err = errno;
    // Only where the file system cannot rename without replacing does the copy below run; EEXIST
    // and other errors return here.
    if (err != EINVAL && err != EOPNOTSUPP && err != ENOSYS && err != EPERM) {
        ::unlink(tmp.c_str());
        return err;
    }
    // Neither: the name itself is created, only while it is free, and filled.
    // A reader may meet it incomplete for that moment.
    const int fd = folderOpen(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        err = errno;
        ::unlink(tmp.c_str());
        return err;
    }
    shareLikeFolder(fd, path);
    struct stat st {};
    // The new file takes the temporary file's rights, which hold what shareLikeFolder and `write`
    // gave it.
    if (::stat(tmp.c_str(), &st) == 0) (void)::fchmod(fd, st.st_mode & 0777);
    err = copyInto(tmp, fd, sync);
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) ::unlink(path.c_str());  // ours: made exclusively a moment ago
    ::unlink(tmp.c_str());
    return err;
}

}  // namespace

NewFileResult writeNewFile(const std::string& path, const std::string& tempPrefix, Placement placement, bool sync,
                           const std::function<int(int fd, const std::string& tempName)>& write)
{
    std::string tmp;
    const int fd = openNewTempFile(tempPrefix, O_NOFOLLOW, tmp);
    if (fd < 0) return {NewFileResult::Create, errno};
    shareLikeFolder(fd, path);
    int err = 0;
    // A throwing callback still leaves no temporary file: it is closed and removed, and the
    // exception goes on.
    try {
        err = write(fd, tmp);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (err == 0 && sync && ::fsync(fd) != 0) err = errno;
    // A failing close counts as a failed write even when the callback succeeded.
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return {NewFileResult::Write, err};
    }
    if (placement == Placement::IfAbsent) {
        err = placeIfAbsent(tmp, path, sync);
    } else if (::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno;
        ::unlink(tmp.c_str());
    }
    if (err != 0) return {NewFileResult::Place, err};
    return {};
}

namespace {

// The prefix of a name <prefix>.<pid>-<8 hex digits>.tmp as openNewTempFile
// makes them; empty when the name is not one.
std::string_view tempPrefix(std::string_view name)
{
    constexpr std::string_view ext = ".tmp";
    // The shortest name accepted is ".tmp" plus twelve characters: one of prefix, '.', one pid
    // digit, '-' and eight hex digits.
    if (name.size() < ext.size() + 12 || name.substr(name.size() - ext.size()) != ext) return {};
    std::string_view rest = name.substr(0, name.size() - ext.size());
    const std::string_view hex = rest.substr(rest.size() - 8);
    // Only lowercase hex, as %08x writes it.
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    rest.remove_suffix(8);
    if (rest.empty() || rest.back() != '-') return {};
    rest.remove_suffix(1);
    size_t digits = 0;
    while (digits < rest.size() && rest[rest.size() - 1 - digits] >= '0' && rest[rest.size() - 1 - digits] <= '9')
        ++digits;
    // Between one and ten pid digits, a '.' before them and at least one character before that:
    // "orders.dbf.1234-0a1b2c3d.tmp" gives "orders.dbf".
    if (digits == 0 || digits > 10 || digits + 1 >= rest.size() || rest[rest.size() - 1 - digits] != '.') return {};
    return rest.substr(0, rest.size() - 1 - digits);
}

}  // namespace

void removeStaleTempFiles(const std::function<bool(std::string_view prefix)>& ours)
{
    std::vector<std::string> names;
    // Names are gathered first and removed only after the folder has been read to its end.
    if (DIR* d = ::opendir(".")) {
        while (dirent* e = ::readdir(d)) {
            const std::string_view prefix = tempPrefix(e->d_name);
            if (!prefix.empty() && ours(prefix)) names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    const std::time_t now = std::time(nullptr);
    for (const std::string& n : names) {
        struct stat st {};
        // lstat with S_ISREG skips links, folders and special files without following them; with
        // now at 10000, a file last changed at 6400 or before is removed.
        if (::lstat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime <= now - kStaleTempSeconds)
            (void)::unlink(n.c_str());
    }
}

}  // namespace korvel
