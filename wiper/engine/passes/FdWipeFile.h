#pragma once
// A wipe target on an open file descriptor (not owned). A flush is fdatasync.
//
// Aligned writes bypass the cache where the file system takes them (platform::DirectWrites), the
// rest go through it; nothing is known to be on the medium before flush.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/base/DirectWrites.h"
#include "wiper/engine/passes/WipeFile.h"

class FdWipeFile : public WipeFile {
public:
    explicit FdWipeFile(int fd);

    std::int64_t write(const std::uint8_t* data, std::size_t length) override;
    bool seek(std::uint64_t offset) override;
    bool flush() override;
    QString lastError() const override { return lastError_; }
    // Buffered writes only while held (see platform::DirectWrites::holdBuffered).
    void holdBuffered(bool hold) { direct_.holdBuffered(hold); }
    // The system's error number of the last failed call.
    int lastErrno() const { return lastErrno_; }
    // Called after every successful fdatasync; false fails the flush (see VolumeSourceFlush).
    void setAfterFlush(std::function<bool()> afterFlush) { afterFlush_ = std::move(afterFlush); }

private:
    void fail(int error);

    int fd_;
    platform::DirectWrites direct_;
    std::optional<std::uint64_t> position_;  // none: not known, every write goes buffered
    QString lastError_;
    int lastErrno_ = 0;
    std::function<bool()> afterFlush_;
};
