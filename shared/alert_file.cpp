#include "alert_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "errors.h"
#include "folder_names.h"
#include "temp_file.h"
#include "text.h"

namespace korvel {

namespace {

[[noreturn]] void raiseIo(int err) { throw IoError(ioCodeFromErrno(err)); }

// A message is a few kilobytes at most; a longer first line is cut here.
constexpr size_t kFirstLineLimit = 64 * 1024;

}  // namespace

std::string alertFileName(int32_t pos)
{
    return "KVAlert" + std::to_string(pos) + ".alt";
}

namespace {

// The file's name as the folder spells it ("" when absent), when it is a
// file: a regular file or a link, never followed. A folder or a special file
// (FIFO, device, socket) planted under the name is no file.
std::string existingFile(const std::string& name)
{
    const std::string found = existingName(name);
    struct stat st {};
    if (found.empty() || ::lstat(found.c_str(), &st) != 0) return {};
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? found : std::string();
}

}  // namespace

bool fileExists(const std::string& name)
{
    return !existingFile(name).empty();
}

void DeleteAlertFile(int32_t pos)
{
    const std::string name = existingFile(alertFileName(pos));
    if (!name.empty()) (void)::unlink(name.c_str());  // a refused delete leaves the alert pending
}

bool writeMessageFile(const std::string& name, const std::string& message)
{
    if (fileExists(name)) return false;

    // The whole message goes to a hidden temporary file first; link() then
    // gives it its name only if that name is still free.
    std::string tmp;
    int fd = openNewTempFile("." + name, O_NOFOLLOW, tmp);
    if (fd < 0) raiseIo(errno);

    const std::string data = message + "\r\n";
    int err = 0;
    for (size_t done = 0; done < data.size() && err == 0;) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            err = n < 0 ? errno : ENOSPC;
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::link(tmp.c_str(), name.c_str()) != 0) err = errno;
    ::unlink(tmp.c_str());

    if (err == EEXIST) {
        // A folder of that name refuses the file; a file that came meanwhile is pending.
        struct stat st {};
        if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) raiseIo(EISDIR);
        return false;
    }
    if (err != 0) raiseIo(err);
    return true;
}

std::string readFirstLine(const std::string& name)
{
    // Never blocks on a FIFO, never reads a device or more than one line's worth.
    int fd = ::open(nameToUse(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) raiseIo(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        ::close(fd);
        raiseIo(err);
    }

    std::string line;
    bool pendingCR = false;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(fd);
            raiseIo(err);
        }
        if (n == 0 || line.size() >= kFirstLineLimit) break;
        for (ssize_t i = 0; i < n && line.size() < kFirstLineLimit; ++i) {
            char c = buf[i];
            if (pendingCR) {
                pendingCR = false;
                if (c == '\n') {
                    ::close(fd);
                    return line;
                }
            }
            if (c == '\n' || c == 26) {
                ::close(fd);
                return line;
            }
            if (c == '\r')
                pendingCR = true;  // kept out of the line: a line break or a lone CR
            else
                line.push_back(c);
        }
    }
    ::close(fd);
    return line;
}

namespace {

bool digitsOnly(std::string_view s, bool sign)
{
    if (sign && !s.empty() && s[0] == '-') s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Prefixes of the temporary files the server writes: ".KVAlert<n>.alt",
// ".POSMSG.<n>", "KVPOSALRT.DBF" and "MONEYDROPS.DBF", as written.
bool serverTempPrefix(std::string_view p)
{
    if (p == "KVPOSALRT.DBF" || p == "MONEYDROPS.DBF") return true;
    if (p.starts_with(".KVAlert") && p.ends_with(".alt"))
        return digitsOnly(p.substr(8, p.size() - 12), true);
    if (p.starts_with(".POSMSG.")) return digitsOnly(p.substr(8), false);
    return false;
}

}  // namespace

void prepareWorkingFolder(Program program)
{
    std::signal(SIGXFSZ, SIG_IGN);
    removeStaleTempFiles([program](std::string_view prefix) {
        return equalsNoCase(prefix, "Korvel.db") || (program == Program::Server && serverTempPrefix(prefix));
    });
}

}  // namespace korvel
