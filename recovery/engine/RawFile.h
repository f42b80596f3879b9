#pragma once
// A carved file: it begins at a sector of its raw volume and spans size bytes from there.

#include "recovery/engine/CustomFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class TRawFile : public TCustomFile {
public:
    // The sector of the volume (for the raw volume: of the device) where the file begins.
    std::uint64_t startSector = 0;

    // Copies size bytes from the start sector on into folder + name, sector by sector through
    // the device's read-ahead cache. Read and write failures are shown and give false, except
    // when the work folder stops taking writes after part of the copy was written: that part,
    // the file's start, is kept, size becomes its length, the copy is reported cut short and
    // the result is true.
    bool saveTo(const QString& folder, TStatusDialog* progress) override;

    // Reads the file from its start in pieces, one sector at a time through the volume.
    class ReadCursor {
    public:
        ReadCursor(TCustomDrive& drive, std::uint64_t startSector, std::uint64_t size);
        // Reads up to dest.size() bytes from the position on; got receives how many. At the
        // end of the file nothing is read and the call succeeds. False when a sector could not
        // be read (got then tells how much of dest is valid).
        bool read(std::span<std::uint8_t> dest, std::size_t& got);
        std::uint64_t position() const { return position_; }

    private:
        TCustomDrive& drive_;
        std::uint64_t startSector_;
        std::uint64_t size_;
        std::uint64_t position_ = 0;
        std::uint32_t sectorBytes_;
        std::vector<std::uint8_t> sector_;
    };
};
