#pragma once
// The device model: one readable medium (drive letter, physical drive or image file) and the
// list of all media the program can read.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TRawdrive;
class TCustomFile;

// What a scan searches for; equal to the first three wizard actions (which share these names
// unscoped, hence the scope here). The scan operations take the plain number.
enum class ScanMode : int { RecoverPhotos = 1, RecoverVideos = 2, RecoverFiles = 3 };

enum class TAccessKind : std::uint8_t { PhysicalDrive = 0, DriveLetter = 1, ImageFile = 2 };

enum class TMediaKind : std::uint8_t {
    Unknown = 0,
    Floppy = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

class TDevice {
public:
    TDevice();
    virtual ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    bool cacheAllowed = false;
    std::unique_ptr<TRawdrive> rawDrive;  // the raw volume over the whole device
    QString name;
    TAccessKind accessKind = TAccessKind::PhysicalDrive;
    TMediaKind mediaKind = TMediaKind::Unknown;
    std::uint16_t kindIndex = 0;  // running number among physical drives of one media kind
    std::uint16_t flags = 0;      // bit 0: removable
    std::uint64_t totalSec = 0;
    std::uint32_t bytesPerSector = 0;
    std::uint16_t partitionTable = 0;
    std::int32_t driveNumber = 0;  // letter 1..26, physical 0..255, image file handle (-1 closed)
    bool slow = false;
    std::uint32_t readAhead = 0;
    QString imagePath;  // the image entry's open file; empty while none is open

    // Image files and backup (devices_imagefile.cpp): true at once for every device but the image
    // entry, which asks for an image file, opens and describes it.
    bool openImageFile();
    // Writes the whole device into an image file.
    bool saveImage(const QString& filePath);

    // Mounting, scanning and recovery (devices_scan.cpp).
    void mountFileSystem();
    void fullScan(int scanMode);
    void recoverFiles(const std::vector<TCustomFile*>& files, const QString& folder, int scanMode);
};

class TDeviceList {
public:
    TDeviceList();
    ~TDeviceList();
    TDeviceList(const TDeviceList&) = delete;
    TDeviceList& operator=(const TDeviceList&) = delete;

    void clear();
    int count() const;
    TDevice* getDevice(int index) const;
    // Appends every device found: drive letters, then physical drives, then the image entry.
    void detect();
    // The display name of the device at index, optionally followed by its size.
    QString describe(int index, bool withSize) const;

private:
    std::vector<std::unique_ptr<TDevice>> devices_;
};
