#pragma once
// Errors that end a handler and reach the application's default error box.
#include <stdexcept>
#include <string>

namespace korvel {

class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Failed text-file operation. Its code picks the message the error box shows:
// "File not found" (2), "File access denied" (5), ... "I/O error %d" for a
// code without a message of its own.
class IoError : public Error {
public:
    explicit IoError(int code);
    // With a text of its own (the code's message and what the caller adds).
    IoError(int code, const std::string& message);
    int code() const { return code_; }
    static std::string messageFor(int code);
    // For a failed system call: the code's message where the error has one
    // (ENOENT -> 2, EACCES/EPERM/EISDIR/EROFS/EEXIST -> 5, EMFILE -> 4,
    // ENOSPC -> 101, ...), else the errno as its code and "I/O error %d" with
    // the system's text for it (an I/O error of a share is no "File access
    // denied", whatever its number).
    static IoError fromErrno(int err);

private:
    int code_;
};

// The system's text for an errno value ("Permission denied").
std::string systemText(int err);

// Raised by the conversion of a text to a 32-bit integer.
class ConvertError : public Error {
public:
    using Error::Error;
};

// "'%s' is not a valid integer value" unless text is an optional sign and decimal digits fitting 32 bits.
int strToInt(const std::string& text);

}  // namespace korvel
