#pragma once
// A medium read and written through its device node (or an image file), sector by sector.
//
// Raw CD mode: a CD listed with 2352-byte sectors is read as whole raw sectors (16 bytes of
// sync and header, 2048 bytes of user data, 288 bytes of error correction) and the 2048 data
// bytes of each are handed on; such a device is read-only. Optical drive nodes of Linux give
// the 2048 user-data bytes of each sector themselves, so a drive from the device list is
// read in the normal mode; raw CD mode serves images made of raw 2352-byte sectors.
//
// Opening: when the system refuses the node for lack of rights, the device asks the access
// broker once for a descriptor of that node (the broker checks it and asks the user); when
// that fails too, lastError() names the node and the access it needs. Neither changes the
// node's owner or rights. Every open of a device from the list checks that the node is still
// the device found at detection.
//
// Writing: a device opened for writing takes aligned writes unbuffered where it can
// (platform::DirectWrites); nothing is known to be on the medium before flushDevice.
//
// Main thread only.

#include "mac/engine/GCustomDevice.h"
#include "platform/base/DirectWrites.h"
#include "platform/devices/AccessBroker.h"

#include <QString>
#include <iosfwd>
#include <optional>
#include <vector>

namespace mac {

inline constexpr std::int32_t kRawCdSectorBytes = 2352;
inline constexpr std::int32_t kRawCdDataBytes = 2048;
inline constexpr std::int32_t kRawCdDataOffset = 16;
inline constexpr std::size_t kRawCdStagingBytes = 4'704'000;  // 2000 raw sectors

class GStorageDevice : public GCustomDevice {
public:
    struct DeviceNumber {
        unsigned major;
        unsigned minor;
    };

    // broker: asked after a refused open (nullptr: the system's); log: where failures are
    // written (nullptr: standard error).
    explicit GStorageDevice(platform::AccessBroker* broker = nullptr, std::ostream* log = nullptr);
    ~GStorageDevice() override;

    void setFilePath(std::string path) { mFilePath = std::move(path); }
    const std::string& filePath() const { return mFilePath; }
    int fileDescriptor() const { return mFileDescriptor; }
    // The block device number found at detection; opens of any other device are refused.
    void setDeviceNumber(unsigned major, unsigned minor);
    // The block device number found at detection; nullopt for a device not from the list.
    const std::optional<DeviceNumber>& deviceNumber() const { return mDeviceNumber; }
    bool rawCdMode() const { return mGrossBytesPerSector != mBytesPerSector; }
    // Why the last open or flush failed, in words naming the node; empty after a good open.
    const std::string& lastError() const { return mLastError; }
    // The same in the program's language (the strings table), for the windows.
    const QString& lastErrorText() const { return mLastErrorText; }
    // The system's error number of the last failed open or flush; 0 after success.
    int lastErrno() const { return mLastErrno; }

    // A type-4 device with 2352-byte sectors enters raw CD mode (2048 data bytes per sector).
    void setBytesPerSector(std::int32_t n) override;
    bool openDevice(bool write, bool authorize) override;
    void closeDevice() override;
    // fdatasync of the open descriptor; false (with lastError()) when it fails or none is open.
    bool flushDevice() override;
    std::uint32_t readSectors(std::span<std::uint8_t> buffer, std::uint64_t first,
                              std::uint32_t count) override;
    std::uint32_t writeSectors(std::span<const std::uint8_t> buffer, std::uint64_t first,
                               std::uint32_t count) override;

private:
    int mFileDescriptor = -1;
    std::int32_t mDataOfs = 0;
    std::string mFilePath;
    std::optional<DeviceNumber> mDeviceNumber;
    platform::AccessBroker* mBroker;
    std::ostream* mLog;
    std::string mLastError;
    QString mLastErrorText;
    int mLastErrno = 0;
    std::vector<std::uint8_t> mStaging;  // raw CD sectors, allocated on the first raw read
    std::optional<platform::DirectWrites> mDirect;  // while open for writing

    bool adopt(int fd);
    // After a good open: a device opened for writing gets unbuffered writes.
    bool startWrites(bool write);
    // message: the English words for the log and lastError; text: the program's.
    bool fail(std::string message, QString text, int error = 0);
    std::uint32_t readRawCd(std::span<std::uint8_t> buffer, std::uint64_t first,
                            std::uint32_t count);
};

}  // namespace mac
