#pragma once
// Whether the byte-range locks on a file of the folder meet those of every
// machine that uses it, or stay in this machine's kernel.
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct LockReach {
    bool fileServer = true;  // the locks reach every user of the file
    std::string fsType;      // when they do not: the file system as the mount table names it
};

// NFS (where the tables go without their locks), FUSE file systems other
// than local block devices (sshfs, smbnetfs, rclone, ...: their locks stay
// in the local kernel) and SMB mounts with "nobrl" keep their locks on this
// machine; local file systems and other shares do not.
// `fsMagic` is statfs's f_type, `dev` the file's device, `mountInfo` the text
// of /proc/self/mountinfo.
LockReach lockReachOf(long fsMagic, dev_t dev, std::string_view mountInfo);
// For the open file `fd`. Where the file system cannot be asked, the locks
// are taken to reach.
LockReach lockReach(int fd);

// Test seam: when set, answers lockReach in place of the system.
void setLockReachProbe(std::function<std::optional<LockReach>(int fd)> probe);

}  // namespace korvel
