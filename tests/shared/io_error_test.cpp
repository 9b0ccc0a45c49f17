// The texts of the I/O errors that reading and writing the folder's text
// files raise, by the system's error and by the error's own code.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/errors.h"

namespace korvel {
namespace {

TEST(IoError, TextOfEachCode)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {0, "I/O error 0"},
        {1, "I/O error 1"},
        {6, "I/O error 6"},
        {102, "I/O error 102"},
        {116, "I/O error 116"},
        {-1, "I/O error -1"},
    };
    for (const auto& c : cases) {
        const IoError e(c.code);
        EXPECT_STREQ(e.what(), c.text) << c.code;
        EXPECT_EQ(e.code(), c.code);
        EXPECT_EQ(IoError::messageFor(c.code), c.text) << c.code;
    }
}

// What a failed open, read, write, delete or link of a file in the folder
// shows, by its errno.
TEST(IoError, TextOfEachSystemError)
{
    const struct {
        int err;
        int code;
        const char* text;
    } cases[] = {
        {ENOENT, 2, "File not found"},
        {ENOTDIR, 3, "Invalid filename"},
        {ENAMETOOLONG, 3, "Invalid filename"},
        {EINVAL, 3, "Invalid filename"},
        {EMFILE, 4, "Too many open files"},
        {ENFILE, 4, "Too many open files"},
        {EACCES, 5, "File access denied"},
        {EPERM, 5, "File access denied"},
        {EROFS, 5, "File access denied"},
        {EISDIR, 5, "File access denied"},
        {EEXIST, 5, "File access denied"},
        {EBUSY, 5, "File access denied"},
        {ETXTBSY, 5, "File access denied"},
        {ELOOP, 5, "File access denied"},
        {ENOSPC, 101, "Disk full"},
        {EDQUOT, 101, "Disk full"},
        {EFBIG, 101, "Disk full"},
        {ESTALE, ESTALE, "I/O error 116"},
        {ENOTCONN, ENOTCONN, "I/O error 107"},
        {ENXIO, ENXIO, "I/O error 6"},
    };
    for (const auto& c : cases) {
        const int code = IoError::fromErrno(c.err).code();
        EXPECT_EQ(code, c.code) << c.err;
        EXPECT_STREQ(IoError(code).what(), c.text) << c.err;
    }
}

}  // namespace
}  // namespace korvel
