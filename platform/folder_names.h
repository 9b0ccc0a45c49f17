#pragma once
// File names of the working folder match without regard to letter case.
#include <sys/stat.h>

#include <string>

#include "errors.h"

namespace korvel {

// The folder could not tell whether a name exists: only "no such file or
// directory" means absent, and nothing is to be created from any other
// answer (an I/O error, a share that is gone). The text is the path and the
// system's text for the error.
class LookupError : public Error {
public:
    LookupError(int err, const std::string& path);
    int err() const { return err_; }

private:
    int err_;
};

// The name under which the file `path` exists: `path` itself when an entry of
// exactly that name exists, else `path`'s folder part followed by the entry
// whose name matches the last part without regard to ASCII letter case (the
// first in byte order when several do); "" when nothing matches. Any kind of
// entry counts; links are not followed. With `st`, the entry's attributes
// (lstat) go there, so a caller needs no second look. Raises LookupError
// when the folder fails to answer.
std::string existingName(const std::string& path, struct stat* st = nullptr);

// open() of the file existingName finds, looking through the folder only when
// no entry has exactly the name `path`. -1 with errno set as open() does, or
// to the lookup's error.
int openExisting(const std::string& path, int flags);

// The working folder's absolute path.
std::string workingFolder();
// `text` followed by a line naming the working folder ("\rFolder: /srv/store"),
// unless it names it already.
std::string withFolder(const std::string& text);

}  // namespace korvel
