#pragma once
// The bytes of a FAT volume as the scrubber reads and writes them: the source of the volume (a
// device node or an image file) read at byte offsets, written only while the volume is held
// exclusively. Tests give a volume image in memory or an image file.
//
// Threads: one thread at a time per object.

#include <cstdint>
#include <span>

class FatDevice {
public:
    virtual ~FatDevice() = default;
    // Fills out from the byte offset; false unless every byte was read.
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out) = 0;
    // Writes the bytes at the offset; false unless every byte was written (and always false
    // when the device is not writable).
    virtual bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Puts what was written on the medium; false when the system reports a failure.
    virtual bool Flush() = 0;
    // True only while the volume is held exclusively (unmounted, its source opened by us alone).
    virtual bool Writable() const = 0;
    // Bytes of the source; 0 when unknown.
    virtual std::uint64_t Size() const = 0;
};

// A device over an open descriptor of the source; writable only when the caller says the
// descriptor is the exclusive one of a held volume lock. The descriptor stays the caller's.
class FdFatDevice : public FatDevice {
public:
    FdFatDevice(int fd, bool writable);
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) override;
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    bool Flush() override;
    bool Writable() const override { return m_bWritable; }
    std::uint64_t Size() const override { return m_nSize; }

private:
    int m_fd;
    bool m_bWritable;
    std::uint64_t m_nSize = 0;
};
