#include "folder_names.h"

#include <dirent.h>
#include <sys/stat.h>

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

std::string nameToUse(const std::string& path)
{
    std::string found = existingName(path);
    return found.empty() ? path : found;
}

}  // namespace korvel
