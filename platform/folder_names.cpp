#include "folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "text.h"

namespace korvel {

std::string existingName(const std::string& path, struct stat* st)
{
    struct stat own {};
    if (::lstat(path.c_str(), st ? st : &own) == 0) return path;
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = path.substr(dir.size());
    std::string best;
    if (DIR* d = ::opendir(dir.empty() ? "." : dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (equalsNoCase(n, base) && (best.empty() || n < best)) best = n;
        }
        ::closedir(d);
    }
    if (best.empty()) return {};
    best.insert(0, dir);
    if (st && ::lstat(best.c_str(), st) != 0) return {};  // gone meanwhile
    return best;
}

int openExisting(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    const std::string found = existingName(path);
    if (found.empty() || found == path) {
        errno = ENOENT;
        return -1;
    }
    return ::open(found.c_str(), flags);
}

}  // namespace korvel
