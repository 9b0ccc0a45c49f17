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

[[noreturn]] void raiseIo(int err) { throw IoError::fromErrno(err); }

// A failure on one message file names the file.
[[noreturn]] void raiseIo(int err, const std::string& name)
{
    const IoError e = IoError::fromErrno(err);
    throw IoError(e.code(), std::string(e.what()) + "\rFile: " + name);
}

// The name under which `name` exists ("" when it does not), its attributes
// in `st`; a folder that fails to answer raises IoError naming the file.
std::string lookUp(const std::string& name, struct stat& st)
{
    try {
        return existingName(name, &st);
    } catch (const LookupError& e) {
        raiseIo(e.err(), name);
    }
}

// A message is a few kilobytes at most; a longer first line is cut here.
constexpr size_t kFirstLineLimit = 64 * 1024;

}  // namespace

constexpr std::string_view kAlertPrefix = "KVAlert", kAlertSuffix = ".alt";

std::string alertFileName(int32_t pos) { return alertFileName(std::to_string(pos)); }

std::string alertFileName(std::string_view posText)
{
    if (posText.empty()) return {};
    if (posText.find_first_of("/\\") != std::string_view::npos || posText.find("..") != std::string_view::npos)
        return {};
    std::string name(kAlertPrefix);
    name += posText;
    name += kAlertSuffix;
    return name;
}

bool isAlertFileName(std::string_view name)
{
    return name.size() >= kAlertPrefix.size() + kAlertSuffix.size() &&
           equalsNoCase(name.substr(0, kAlertPrefix.size()), kAlertPrefix) &&
           equalsNoCase(name.substr(name.size() - kAlertSuffix.size()), kAlertSuffix);
}

bool fileExists(const std::string& name)
{
    struct stat st {};
    const std::string found = lookUp(name, st);
    return !found.empty() && S_ISREG(st.st_mode);
}

void DeleteAlertFile(int32_t pos)
{
    struct stat st {};
    std::string name;
    try {
        name = existingName(alertFileName(pos), &st);
    } catch (const LookupError&) {
        return;  // never reports anything; the next delete tries again
    }
    // A link goes too, never followed: it is no alert, and it must not keep the POS from its next one.
    if (!name.empty() && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) (void)::unlink(name.c_str());
}

bool writeMessageFile(const std::string& name, const std::string& message)
{
    struct stat st {};
    const std::string found = lookUp(name, st);
    if (!found.empty() && S_ISREG(st.st_mode)) return false;  // pending
    // A link planted under the name is no pending message: it goes, never
    // followed, and the message takes its place.
    if (!found.empty() && S_ISLNK(st.st_mode) && ::unlink(found.c_str()) != 0 && errno != ENOENT) raiseIo(errno, name);

    // The whole message goes to a hidden temporary file first, which then
    // takes its name only if that name is still free.
    const std::string data = message + "\r\n";
    const NewFileResult r = writeNewFile(name, "." + name, Placement::IfAbsent, false, [&](int fd, const std::string&) {
        size_t done = 0;
        return writeAll(fd, data.data(), data.size(), done);
    });
    if (r.step == NewFileResult::Create) raiseIo(r.err, name);
    const int err = r.err;
    if (err == EEXIST) {
        // A folder of that name refuses the file; a file that came meanwhile is pending.
        if (::lstat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) raiseIo(EISDIR, name);
        return false;
    }
    if (err != 0) raiseIo(err, name);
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

// Prefixes of the temporary files the server writes: "." + an alert file's
// name for a POS number, ".POSMSG.<n>", "KVPOSALRT.DBF" and "MONEYDROPS.DBF",
// as written.
bool serverTempPrefix(std::string_view p)
{
    if (p == "KVPOSALRT.DBF" || p == "MONEYDROPS.DBF") return true;
    if (p.starts_with('.') && p.substr(1).starts_with(kAlertPrefix) && p.ends_with(kAlertSuffix))
        return digitsOnly(p.substr(1 + kAlertPrefix.size(), p.size() - 1 - kAlertPrefix.size() - kAlertSuffix.size()),
                          true);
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
