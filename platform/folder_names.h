#pragma once
// File names of the working folder match without regard to letter case.
#include <sys/stat.h>

#include <string>

namespace korvel {

// The name under which the file `path` exists: `path` itself when an entry of
// exactly that name exists, else `path`'s folder part followed by the entry
// whose name matches the last part without regard to ASCII letter case (the
// first in byte order when several do); "" when nothing matches. Any kind of
// entry counts; links are not followed. With `st`, the entry's attributes
// (lstat) go there, so a caller needs no second look.
std::string existingName(const std::string& path, struct stat* st = nullptr);

// open() of the file existingName finds, looking through the folder only when
// no entry has exactly the name `path`. -1 with errno set as open() does.
int openExisting(const std::string& path, int flags);

}  // namespace korvel
