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
    while (left != 0 && !readsToInjection.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {}
    if (left != 1) return false;
    errno = injectedError.load(std::memory_order_relaxed);
    return true;
}

}  // namespace

void injectReadError(unsigned long nth, int err)
{
    injectedError.store(err, std::memory_order_relaxed);
    readsToInjection.store(nth, std::memory_order_relaxed);
}

bool readErrorPending() { return readsToInjection.load(std::memory_order_relaxed) != 0; }

bool preadAll(int fd, void* buf, size_t n, off_t at, size_t& got)
{
    got = 0;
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
        if (r == 0) return ENOSPC;
        done += static_cast<size_t>(r);
    }
    return 0;
}

int readAll(int fd, std::string& out, size_t limit)
{
    if (injectedReadFails()) return errno;
    char buf[kReadAllBlock];
    for (;;) {
        ssize_t r = ::read(fd, buf, sizeof buf);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        if (r == 0) return 0;
        out.append(buf, static_cast<size_t>(r));
        if (out.size() > limit) return EFBIG;
    }
}

int openNewTempFile(const std::string& prefix, int extraFlags, std::string& name)
{
    std::random_device rd;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".%d-%08x.tmp", static_cast<int>(::getpid()), rd());
        name = prefix + suffix;
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | extraFlags, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    return fd;
}

NewFileResult writeNewFile(const std::string& path, const std::string& tempPrefix, Placement placement, bool sync,
                           const std::function<int(int fd, const std::string& tempName)>& write)
{
    std::string tmp;
    const int fd = openNewTempFile(tempPrefix, O_NOFOLLOW, tmp);
    if (fd < 0) return {NewFileResult::Create, errno};
    int err = 0;
    try {
        err = write(fd, tmp);
    } catch (...) {
        ::close(fd);
        ::unlink(tmp.c_str());
        throw;
    }
    if (err == 0 && sync && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return {NewFileResult::Write, err};
    }
    const bool placed = placement == Placement::Replace ? ::rename(tmp.c_str(), path.c_str()) == 0
                                                        : ::link(tmp.c_str(), path.c_str()) == 0;
    err = placed ? 0 : errno;
    if (placement == Placement::IfAbsent || !placed) ::unlink(tmp.c_str());
    if (!placed) return {NewFileResult::Place, err};
    return {};
}

namespace {

// The prefix of a name <prefix>.<pid>-<8 hex digits>.tmp as openNewTempFile
// makes them; empty when the name is not one.
std::string_view tempPrefix(std::string_view name)
{
    constexpr std::string_view ext = ".tmp";
    if (name.size() < ext.size() + 12 || name.substr(name.size() - ext.size()) != ext) return {};
    std::string_view rest = name.substr(0, name.size() - ext.size());
    const std::string_view hex = rest.substr(rest.size() - 8);
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    rest.remove_suffix(8);
    if (rest.empty() || rest.back() != '-') return {};
    rest.remove_suffix(1);
    size_t digits = 0;
    while (digits < rest.size() && rest[rest.size() - 1 - digits] >= '0' && rest[rest.size() - 1 - digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 10 || digits + 1 >= rest.size() || rest[rest.size() - 1 - digits] != '.') return {};
    return rest.substr(0, rest.size() - 1 - digits);
}

}  // namespace

void removeStaleTempFiles(const std::function<bool(std::string_view prefix)>& ours)
{
    std::vector<std::string> names;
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
        if (::lstat(n.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime <= now - kStaleTempSeconds)
            (void)::unlink(n.c_str());
    }
}

}  // namespace korvel
