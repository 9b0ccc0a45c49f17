/*
 * Chooses how table scans read their file from KORVEL_BENCH_SCAN_PATH, and makes mmap refuse
 * read-only shared file mappings while the read path is on. useScanPath sets the one flag that
 * __wrap_mmap checks on every call, so the choice holds for the scans that follow it.
 */
#include "scan_path.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The symbol the linker's wrap option binds to the real mmap, which every call not refused here
// goes on to.
extern "C" void* __real_mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset);

namespace {
bool gForceRead = false;
}

// Only read-only shared mappings of a file fail: the scan's windows, nothing
// of the allocator's or the loader's.
extern "C" void* __wrap_mmap(void* addr, size_t len, int prot, int flags, int fd, off_t offset)
{
    // Anonymous mappings have fd -1, and writable or private ones fail the other tests, so only
    // the scan's kind of mapping is refused.
    if (gForceRead && fd >= 0 && prot == PROT_READ && (flags & MAP_SHARED)) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    return __real_mmap(addr, len, prot, flags, fd, offset);
}

namespace korvel::bench {

ScanPath scanPathFromEnvironment()
{
    const char* v = std::getenv("KORVEL_BENCH_SCAN_PATH");
    // Unset, empty and "mapped" all choose the default.
    if (!v || !*v || std::strcmp(v, "mapped") == 0) return ScanPath::Mapped;
    if (std::strcmp(v, "read") == 0) return ScanPath::Read;
    if (std::strcmp(v, "alternate") == 0) return ScanPath::Alternate;
    std::fprintf(stderr, "KORVEL_BENCH_SCAN_PATH must be mapped, read or alternate\n");
    std::exit(2);
}

// Alternate leaves mmap working like Mapped; the caller passes Mapped or Read for each check in
// turn.
void useScanPath(ScanPath path) { gForceRead = path == ScanPath::Read; }

const char* scanPathName(ScanPath path)
{
    switch (path) {
    case ScanPath::Mapped: return "mapped";
    case ScanPath::Read: return "read";
    case ScanPath::Alternate: return "alternate";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

}  // namespace korvel::bench
