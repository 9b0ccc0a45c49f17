#include "errors.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace korvel {

IoError::IoError(int code) : Error(messageFor(code)), code_(code) {}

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
    default: return "I/O error " + std::to_string(code);
    }
}

int ioCodeFromErrno(int err)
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
    default: return err;
    }
}

int strToInt(const std::string& text)
{
    const char* s = text.c_str();
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    bool digits = *p != '\0';
    for (const char* q = p; *q; ++q)
        if (*q < '0' || *q > '9') digits = false;
    if (digits) {
        errno = 0;
        long long v = std::strtoll(s, nullptr, 10);
        if (errno == 0 && v >= INT_MIN && v <= INT_MAX) return static_cast<int>(v);
    }
    throw ConvertError("'" + text + "' is not a valid integer value");
}

}  // namespace korvel
