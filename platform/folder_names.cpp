/*
 * Finds the name under which a path exists in its folder, matching the last part without regard to
 * letter case when no entry has exactly that name. openExisting tries a plain open first and calls
 * existingName only when that open reports ENOENT. It converts a LookupError back into errno. Any
 * lookup answer other than "absent" is raised instead of being treated as a missing file.
 * workingFolder and withFolder build a text line naming the current folder.
 */
#include "folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file_io.h"
#include "text.h"

namespace korvel {

namespace {

// A name that cannot exist: nothing of that name, or a folder part that is none.
bool absent(int err) { return err == ENOENT || err == ENOTDIR; }

}  // namespace

LookupError::LookupError(int err, const std::string& path) : Error(path + ": " + systemText(err)), err_(err) {}

std::string existingName(const std::string& path, struct stat* st)
{
    struct stat own {};
    // The exact name is tried first, and attributes go to the caller's `st` or to a local scratch
    // buffer, so lstat always has a target.
    if (folderLstat(path.c_str(), st ? st : &own) == 0) return path;
    if (!absent(errno)) throw LookupError(errno, path);
    const size_t slash = path.rfind('/');
    // The folder part keeps its trailing slash: "data/Set.dbf" gives dir "data/" and base
    // "Set.dbf", while "Set.dbf" gives dir "" and the listing of ".".
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = path.substr(dir.size());
    const std::string folder = dir.empty() ? "." : dir;
    std::string best;
    DIR* d = folderOpendir(folder.c_str());
    if (!d) {
        // A missing folder means the name cannot exist, so the result is "" rather than an error.
        if (absent(errno)) return {};
        throw LookupError(errno, folder);
    }
    for (;;) {
        const dirent* e = folderReaddir(d, folder.c_str());
        if (!e) {
            // errno is saved before closedir can change it; a null entry with errno 0 is the
            // normal end of the listing.
            const int err = errno;
            ::closedir(d);
            if (err != 0) throw LookupError(err, folder);
            break;
        }
        std::string_view n = e->d_name;
        // Keeping the smallest match in byte order makes the choice independent of listing order:
        // "A.DBF" wins over "a.dbf".
        if (equalsNoCase(n, base) && (best.empty() || n < best)) best = n;
    }
    if (best.empty()) return {};
    best.insert(0, dir);
    // The matching entry is looked up again so that `st` describes the name actually returned.
    if (st && folderLstat(best.c_str(), st) != 0) {
        if (absent(errno)) return {};  // gone meanwhile
        throw LookupError(errno, best);
    }
    return best;
}

int openExisting(const std::string& path, int flags)
{
    const int fd = folderOpen(path.c_str(), flags);
    // Only ENOENT starts the search; any other failure is returned with open's errno.
    if (fd >= 0 || errno != ENOENT) return fd;
    std::string found;
    try {
        found = existingName(path);
    } catch (const LookupError& e) {
        errno = e.err();
        return -1;
    }
    // When the lookup gives back the same path, that exact entry has already failed to open, so it
    // is not retried.
    if (found.empty() || found == path) {
        errno = ENOENT;
        return -1;
    }
    return folderOpen(found.c_str(), flags);
}

std::string workingFolder()
{
    std::string buf(4096, '\0');
    if (::getcwd(buf.data(), buf.size())) return buf.c_str();
    // Removed meanwhile, or deeper than the buffer: the kernel's own idea of it.
    const ssize_t n = ::readlink("/proc/self/cwd", buf.data(), buf.size());
    // readlink does not NUL-terminate, so exactly `n` bytes are used; "." is returned when both
    // lookups fail.
    return n > 0 ? buf.substr(0, static_cast<size_t>(n)) : std::string(".");
}

std::string withFolder(const std::string& text)
{
    const std::string line = "\rFolder: " + workingFolder();
    // Nothing is added when the line already ends the text or appears followed by another "\r".
    if (text.ends_with(line) || text.find(line + "\r") != std::string::npos) return text;
    return text + line;
}

}  // namespace korvel
