#pragma once
// A new temporary file beside the file it will become.
#include <functional>
#include <string>
#include <string_view>

namespace korvel {

// Creates and opens for writing a file named `prefix` + ".<pid>-<random>.tmp"
// that did not exist before, trying a few random names. `extraFlags` are added
// to open()'s flags (e.g. O_NOFOLLOW). Returns the descriptor and sets `name`,
// or returns -1 with errno set.
int openNewTempFile(const std::string& prefix, int extraFlags, std::string& name);

// A temporary file this old belongs to no running write any more.
constexpr int kStaleTempSeconds = 3600;

// Removes from the working folder the temporary files that killed writes
// left: regular files named <prefix>.<pid>-<8 hex digits>.tmp whose prefix
// `ours` accepts, last changed at least kStaleTempSeconds ago.
void removeStaleTempFiles(const std::function<bool(std::string_view prefix)>& ours);

}  // namespace korvel
