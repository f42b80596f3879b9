/*
 * Tracks and switches O_DIRECT on one descriptor write by write. The constructor records the flag
 * the descriptor started with. prepare sets the flag to match each write's alignment unless a
 * refusal or a hold forbids it. refusedDirect turns it off for good after EINVAL, and the
 * destructor puts the starting state back if it differs.
 */
#include "platform/base/DirectWrites.h"

#include <fcntl.h>

#include <cerrno>

namespace platform {

DirectWrites::DirectWrites(int fd) : fd_(fd) {
    const int flags = ::fcntl(fd_, F_GETFL);
    started_ = flags >= 0 && (flags & O_DIRECT) != 0;
    direct_ = started_;
    // A descriptor whose flags cannot be read counts as refusing, so prepare never tries to switch
    // it on.
    refused_ = flags < 0;
}

DirectWrites::~DirectWrites() {
    if (direct_ != started_)
        set(started_);
}

bool DirectWrites::set(bool on) {
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags < 0 || ::fcntl(fd_, F_SETFL, on ? flags | O_DIRECT : flags & ~O_DIRECT) != 0)
        return false;
    direct_ = on;
    return true;
}

void DirectWrites::prepare(const void* data, std::size_t length,
                           std::optional<std::uint64_t> offset) {
    // Example: offset 8192, length 4096 and a buffer address divisible by 4096 make an unbuffered
    // write, while the same write at offset 100, or with no offset, stays buffered.
    const bool aligned = offset.has_value() && *offset % kAlignment == 0 &&
                         length % kAlignment == 0 &&
                         reinterpret_cast<std::uintptr_t>(data) % kAlignment == 0;
    const bool wanted = aligned && !refused_ && !held_;
    if (wanted != direct_ && !set(wanted) && wanted)
        refused_ = true;  // this file system keeps every write in its cache
}

bool DirectWrites::refusedDirect(int error) {
    if (error != EINVAL || !direct_)
        return false;
    refused_ = true;
    return set(false);
}

}  // namespace platform
