#pragma once
// A new temporary file beside the file it will become.
#include <string>

namespace korvel {

// Creates and opens for writing a file named `prefix` + ".<pid>-<random>.tmp"
// that did not exist before, trying a few random names. `extraFlags` are added
// to open()'s flags (e.g. O_NOFOLLOW). Returns the descriptor and sets `name`,
// or returns -1 with errno set.
int openNewTempFile(const std::string& prefix, int extraFlags, std::string& name);

}  // namespace korvel
