#include "temp_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <random>
#include <vector>

namespace korvel {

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
