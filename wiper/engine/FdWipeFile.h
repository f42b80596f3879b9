#pragma once
// A wipe target on an open file descriptor (not owned). A flush is fdatasync.

#include "wiper/engine/WipeFile.h"

class FdWipeFile : public WipeFile {
public:
    explicit FdWipeFile(int fd) : fd_(fd) {}

    std::int64_t write(const std::uint8_t* data, std::size_t length) override;
    bool seek(std::uint64_t offset) override;
    bool flush() override;
    QString lastError() const override { return lastError_; }

private:
    void fail(int error);

    int fd_;
    QString lastError_;
};
