#include "platform/devices/OpenElsewhere.h"

#include "platform/devices/WriteLease.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <cerrno>

namespace platform {

namespace {

enum class Lease { Granted, Refused, Unknown };

struct LeaseAnswer {
    Lease lease = Lease::Unknown;
    int error = 0;  // Unknown: why
};

// The kernel grants a write lease only while no other descriptor or mapping is open on the
// inode; it is given back at once. Unknown: the file system takes no leases, or this process
// may not take one.
LeaseAnswer writeLease(int fd) {
    ignoreLeaseBreakSignal();
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        return {Lease::Granted, 0};
    }
    const int error = errno;
    return error == EAGAIN ? LeaseAnswer{Lease::Refused, 0} : LeaseAnswer{Lease::Unknown, error};
}

// True when the lease cannot see every holder of the file: a FUSE file with further links.
bool otherInodesOfIt(int fd) {
    struct stat info {};
    struct statfs fileSystem {};
    return ::fstat(fd, &info) == 0 && info.st_nlink > 1 && ::fstatfs(fd, &fileSystem) == 0 &&
           fileSystem.f_type == FUSE_SUPER_MAGIC;
}

}  // namespace

OpenElsewhere openElsewhere(int fd, const MediumUseQuery& query) {
    const LeaseAnswer lease = writeLease(fd);
    if (lease.lease == Lease::Granted && !otherInodesOfIt(fd))
        return {};
    // One look first: most files nobody holds, and the look over the wait is for those held.
    MediumUseQuery once = query;
    once.wait = std::chrono::milliseconds(0);
    std::vector<MediumUser> users = openFileUsers(fd, once);
    if (certainlyInUse(users) && query.wait > once.wait)
        users = openFileUsers(fd, query);
    // Someone named, or a look that could not be completed: open elsewhere, or cannot tell.
    if (!users.empty())
        return {true, std::move(users)};
    // Nobody found: a holder that let go since has given the lease free.
    if (lease.lease == Lease::Refused && writeLease(fd).lease == Lease::Refused)
        return {true, {}};
    if (lease.lease == Lease::Unknown) {
        MediumUser doubt;
        doubt.kind = MediumUser::Kind::Doubt;
        doubt.doubt.what = InUseDoubt::What::Lease;
        doubt.doubt.error = lease.error;
        return {true, {doubt}};
    }
    return {};
}

}  // namespace platform
