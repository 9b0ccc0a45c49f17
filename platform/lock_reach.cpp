/*
 * Decides whether byte-range locks on a file reach other machines, using statfs's file system type
 * and the mount table line of the file's device. lockReach asks the test probe first. Otherwise it
 * calls fstatfs and fstat, and reads /proc/self/mountinfo only for the NFS, FUSE and SMB types.
 * lockReachOf then classifies the file, and any unlisted type counts as reaching.
 */
#include "lock_reach.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <sstream>

namespace korvel {

namespace {

constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = static_cast<long>(0xFE534D42);

// A function-local static, so the probe exists before its first use; it stays empty until
// setLockReachProbe is called.
std::function<std::optional<LockReach>(int)>& probe()
{
    static std::function<std::optional<LockReach>(int)> p;
    return p;
}

// The file system type and super options of the mount of device `dev`.
struct Mount {
    std::string type, options;
};

std::optional<Mount> mountOf(dev_t dev, std::string_view mountInfo)
{
    // mountinfo's third field is "major:minor", so device 0:53 is matched as the text "0:53".
    const std::string want = std::to_string(major(dev)) + ":" + std::to_string(minor(dev));
    std::istringstream lines{std::string(mountInfo)};
    for (std::string line; std::getline(lines, line);) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream f(line);
        std::string id, parent, devNo;
        if (!(f >> id >> parent >> devNo) || devNo != want) continue;
        // The optional fields vary in number, so the " - " separator marks where the type, source
        // and super options begin; the first line for the device wins.
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream tail(line.substr(dash + 3));
        Mount m;
        std::string source;
        tail >> m.type >> source >> m.options;
        return m;
    }
    return std::nullopt;
}

bool hasOption(const std::string& options, std::string_view name)
{
    std::istringstream in(options);
    for (std::string o; std::getline(in, o, ',');)
        if (o == name) return true;
    return false;
}

}  // namespace

LockReach lockReachOf(long fsMagic, dev_t dev, std::string_view mountInfo)
{
    const std::optional<Mount> m = mountOf(dev, mountInfo);
    switch (fsMagic) {
    // NFS counts as local-only even without a mount line, and is then named "nfs".
    case NFS_SUPER_MAGIC: return {false, m ? m->type : "nfs"};
    case FUSE_SUPER_MAGIC:
        // fuseblk is a block device served through FUSE, so its locks are treated as reaching.
        if (m && m->type == "fuseblk") return {};  // a local disk through FUSE
        return {false, m ? m->type : "fuse"};
    case kCifsMagic:
    case kSmb2Magic:
        // Only an exact "nobrl" item in the comma-separated super options counts; a type of cifs
        // then gives "cifs (nobrl)".
        if (m && hasOption(m->options, "nobrl")) return {false, m->type + " (nobrl)"};
        return {};
    default: return {};
    }
}

LockReach lockReach(int fd)
{
    // A probe that answers nullopt falls through to the system lookup.
    if (probe())
        if (std::optional<LockReach> r = probe()(fd)) return *r;
    struct statfs fs {};
    struct stat st {};
    // When either call fails, the default answer (locks reach) is returned.
    if (::fstatfs(fd, &fs) != 0 || ::fstat(fd, &st) != 0) return {};
    std::string info;
    // For other types the mount text stays empty, and lockReachOf's default applies anyway.
    if (fs.f_type == NFS_SUPER_MAGIC || fs.f_type == FUSE_SUPER_MAGIC || fs.f_type == kCifsMagic ||
        fs.f_type == kSmb2Magic) {
        std::ifstream in("/proc/self/mountinfo");
        std::ostringstream all;
        all << in.rdbuf();
        info = all.str();
    }
    return lockReachOf(static_cast<long>(fs.f_type), st.st_dev, info);
}

// Passing an empty function restores the system lookup.
void setLockReachProbe(std::function<std::optional<LockReach>(int fd)> p) { probe() = std::move(p); }

}  // namespace korvel
