/*
 * Builds the messages of I/O errors from small codes, maps errno values onto those codes, and
 * reads 32-bit integers from text the same way in any locale. fromErrno asks mappedCode whether an
 * errno has a code with a fixed message, and otherwise builds a message from the errno and the
 * system's text.
 */
#include "errors.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace korvel {

IoError::IoError(int code) : Error(messageFor(code)), code_(code) {}

IoError::IoError(int code, const std::string& message) : Error(message), code_(code) {}

std::string IoError::messageFor(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    // Any other code, such as 32, reads "I/O error 32".
    default: return "I/O error " + std::to_string(code);
    }
}

namespace {

// The code of an errno value that has a message of its own; 0 for the others.
int mappedCode(int err)
{
    switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case EEXIST:
    case EBUSY:
    case ETXTBSY:
    case ELOOP: return 5;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    default: return 0;
    }
}

}  // namespace

IoError IoError::fromErrno(int err)
{
    if (const int code = mappedCode(err)) return IoError(code);
    // Here the code is the errno number itself and the text is given explicitly, so an unmapped
    // errno whose number equals a mapped code still never shows that code's message.
    return IoError(err, "I/O error " + std::to_string(err) + "\r" + systemText(err));
}

std::string systemText(int err)
{
    char buf[256];
    return ::strerror_r(err, buf, sizeof buf);  // the GNU form: returns the text
}

int strToInt(const std::string& text)
{
    // An optional sign and decimal digits, read by std::from_chars: the same
    // whatever the process's locale.
    const char* p = text.data();
    const char* const end = p + text.size();
    if (p != end && *p == '+') ++p;
    // A minus counts as the sign only when no plus came first. "-12" parses as -12 and "+12" as 12
    // (from_chars takes no plus, hence the skip above). "+-12" keeps the minus among the digits
    // and fails the check below.
    const char* const digits = p != end && *p == '-' && text[0] != '+' ? p + 1 : p;
    bool ok = digits != end;
    for (const char* q = digits; q != end && ok; ++q) ok = *q >= '0' && *q <= '9';
    int v = 0;
    if (ok) {
        // A value beyond 32 bits, such as "3000000000", gives result_out_of_range and falls
        // through to the error, as an empty text already did through ok.
        const auto r = std::from_chars(p, end, v);
        if (r.ec == std::errc() && r.ptr == end) return v;
    }
    throw ConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace korvel
