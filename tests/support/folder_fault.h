#pragma once
// Calls on the working folder made to fail for one test (the file layer's
// seam), undone when the guard goes.
#include <cerrno>
#include <string>
#include <utility>

#include "platform/file_io.h"

namespace korvel::test {

class FolderFaultGuard {
public:
    explicit FolderFaultGuard(FolderFault fault) { setFolderFault(std::move(fault)); }
    ~FolderFaultGuard() { setFolderFault(nullptr); }
    FolderFaultGuard(const FolderFaultGuard&) = delete;
    FolderFaultGuard& operator=(const FolderFaultGuard&) = delete;
};

// Fails every call of kind `call` with `err`.
inline FolderFault failEvery(FolderCall call, int err)
{
    return [call, err](FolderCall c, const std::string&, int) { return c == call ? err : 0; };
}

}  // namespace korvel::test
