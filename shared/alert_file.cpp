#include "alert_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/errors.h"
#include "platform/file_io.h"
#include "platform/folder_names.h"
#include "platform/text.h"

namespace korvel {

namespace {

[[noreturn]] void raiseIo(int err) { throw IoError(ioCodeFromErrno(err)); }

// A message is a few kilobytes at most; a longer first line is cut here.
constexpr size_t kFirstLineLimit = 64 * 1024;

}  // namespace

std::string alertFileName(int32_t pos) { return "KVAlert" + std::to_string(pos) + ".alt"; }

namespace {

// The file's name as the folder spells it ("" when absent), when it is a
// file: a regular file or a link, never followed. A folder or a special file
// (FIFO, device, socket) planted under the name is no file.
std::string existingFile(const std::string& name)
{
    struct stat st {};
    const std::string found = existingName(name, &st);
    if (found.empty()) return {};
    return S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) ? found : std::string();
}

}  // namespace

bool fileExists(const std::string& name) { return !existingFile(name).empty(); }

void DeleteAlertFile(int32_t pos)
{
    const std::string name = existingFile(alertFileName(pos));
    if (!name.empty()) (void)::unlink(name.c_str());  // a refused delete leaves the alert pending
}

bool writeMessageFile(const std::string& name, const std::string& message)
{
    if (fileExists(name)) return false;

    // The whole message goes to a hidden temporary file first, which then
    // takes its name only if that name is still free.
    const std::string data = message + "\r\n";
    const NewFileResult r = writeNewFile(name, "." + name, Placement::IfAbsent, false, [&](int fd, const std::string&) {
        size_t done = 0;
        return writeAll(fd, data.data(), data.size(), done);
    });
    if (r.step == NewFileResult::Create) raiseIo(r.err);
    const int err = r.err;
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
    int fd = openExisting(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
    for (off_t at = 0;;) {
        size_t n = 0;
        if (!preadAll(fd, buf, sizeof buf, at, n)) {
            int err = errno;
            ::close(fd);
            raiseIo(err);
        }
        at += static_cast<off_t>(n);
        if (n == 0 || line.size() >= kFirstLineLimit) break;
        for (size_t i = 0; i < n && line.size() < kFirstLineLimit; ++i) {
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
    if (p.starts_with(".KVAlert") && p.ends_with(".alt")) return digitsOnly(p.substr(8, p.size() - 12), true);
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
