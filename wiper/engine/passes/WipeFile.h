#pragma once
// The open file or device a wipe overwrites: writes at the current position, moves of the
// position measured from the start of the data, and a flush of everything written to the medium.

#include <QString>
#include <cstddef>
#include <cstdint>

class WipeFile {
public:
    virtual ~WipeFile() = default;
    // Writes up to length bytes at the current position: the number written (0 when none), or
    // -1 on failure (lastError says why).
    virtual std::int64_t write(const std::uint8_t* data, std::size_t length) = 0;
    // Moves the position to offset bytes from the start of the data.
    virtual bool seek(std::uint64_t offset) = 0;
    // Puts everything written on the medium.
    virtual bool flush() = 0;
    // Why the last failed call failed.
    virtual QString lastError() const = 0;
};
