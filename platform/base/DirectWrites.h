#pragma once
// Unbuffered writes on a descriptor where they can be had: O_DIRECT is switched on for a write
// whose memory, file offset and length are all aligned to kAlignment, and off for any other
// write, so that an unaligned start or tail still goes through the cache. A file system (or
// device) that refuses unbuffered writes gets buffered ones from then on. Nothing written either
// way is known to be on the medium before a flush (fdatasync). The descriptor gets its own
// O_DIRECT state back when the object goes.
//
// Used by the one thread that writes on the descriptor.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

class DirectWrites {
public:
    static constexpr std::size_t kAlignment = 4096;

    explicit DirectWrites(int fd);
    ~DirectWrites();
    DirectWrites(const DirectWrites&) = delete;
    DirectWrites& operator=(const DirectWrites&) = delete;

    // Before a write of length bytes from data at offset (none: not known, buffered).
    void prepare(const void* data, std::size_t length, std::optional<std::uint64_t> offset);
    // After a write failed with error: true when it was an unbuffered write the file system
    // refused for its alignment (EINVAL); writes are buffered from then on and the write may be
    // tried again.
    bool refusedDirect(int error);
    bool direct() const { return direct_; }
    // While held, every write goes through the cache (the kernel then hands a FUSE daemon page
    // by page what it may refuse part way).
    void holdBuffered(bool hold) { held_ = hold; }

private:
    bool set(bool on);

    int fd_;
    bool started_ = false;
    bool direct_ = false;
    bool refused_ = false;
    bool held_ = false;
};

}  // namespace platform
