#pragma once
// The raw volume over a whole device: during a full scan it asks, for every sector, whether a
// known file starts there. Every hit opens a new found file (TRawFile) at that sector; the file
// before it ends where the new one begins, within the size cap of the scan mode, unless its own
// structure shows an earlier end (a RIFF file's length, the end of a movie's atoms).
//
// A file whose length a header gave keeps it over the files found inside it (an archive holds
// pictures), but a scan's files reach over one another by no more than one size of the volume
// in all: beyond that a file with a length ends where the next one begins. So headers that
// claim more than the medium holds, however many, cost at most two copies of the medium.

#include "carving/SignatureCarver.h"
#include "carving/SizeCaps.h"
#include "recovery/engine/diskfs.h"

#include <QString>
#include <cstdint>
#include <memory>

class TImageDetection;
class TRawFile;

// The cap of a scan mode; 0 for a mode that finds nothing.
std::int64_t sizeCapOf(int scanMode);

// The letters and digits of an extension taken from a detector or a database record; every
// other character is dropped, so that no name built from it can reach outside its folder.
QString safeExtension(const QString& extension);

// "Raw%.5d" with the number, a point and the type ("Raw00012.JPG"); without the point when the
// type has no letter or digit.
QString rawFileName(std::uint32_t number, const QString& type);

class TRawdrive : public TCustomDrive {
public:
    explicit TRawdrive(TDevice* device, std::uint64_t sectorOffset = 0);
    ~TRawdrive() override;

    // readSectors of the device at sector + the volume's offset.
    bool readVolumeSectors(std::uint64_t sector, std::uint16_t count, bool showErrors,
                           std::span<std::uint8_t> dest) override;
    // The raw volume needs nothing to be mounted.
    bool mount() override;
    void scanDirectories() override;
    // Resets the found counter, the current file and the last examined sector.
    void beginScan() override;
    // Closes the current file at the last examined sector, within the cap of its scan mode.
    void endScan(TStatusDialog* progress) override;
    void examineSector(std::uint64_t sector, std::span<const std::uint8_t> data,
                       int scanMode) override;

    // The built-in picture and video detector of this volume; it also finishes photos.
    TImageDetection& detector() { return *detector_; }

    std::uint32_t foundCount() const { return foundCount_; }
    TRawFile* currentFile() const { return currentFile_; }
    std::uint64_t lastExaminedSector() const { return lastExamined_; }

private:
    void openFile(std::uint64_t sector, const QString& type, std::int64_t size, int scanMode);

    std::uint32_t foundCount_ = 0;
    TRawFile* currentFile_ = nullptr;  // owned by the scan host
    std::int64_t currentCap_ = 0;      // the size cap of the scan that found it
    std::uint64_t overlapLeft_ = 0;    // bytes files of this scan may still reach over others
    std::uint64_t lastExamined_ = 0;
    std::unique_ptr<TImageDetection> detector_;
    SignatureCarver carver_;  // signature mode: the stream the scan is inside of
};
