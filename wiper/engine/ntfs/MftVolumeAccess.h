#pragma once
// Byte access to the whole NTFS volume that the free-MFT-record scrubber works on: reads and
// writes at byte offsets from the volume's first byte. The program's access holds the volume
// locked (unmounted, its source opened exclusively); tests give an image file or memory.
//
// Threads: the one thread that runs the scrub.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

class MftVolumeAccess {
public:
    virtual ~MftVolumeAccess() = default;
    // All of out from the offset; false with the reason when anything is missing.
    virtual bool Read(std::uint64_t offset, std::span<std::uint8_t> out, QString& error) = 0;
    // All of data at the offset; false with the reason when it was not all written.
    virtual bool Write(std::uint64_t offset, std::span<const std::uint8_t> data,
                       QString& error) = 0;
    // Puts what was written on the medium.
    virtual bool Flush(QString& error) = 0;
    // Lets the volume go (the program's access mounts it again); false with the reason.
    virtual bool Close(QString& error) = 0;
    // Runs the tool on the volume's source (device node or image file) while the volume stays
    // unmounted; a device's exclusive descriptor is let go meanwhile, so that the tool can open
    // it exclusively itself. False with the reason when the tool could not be run so; accesses
    // that hold no mounted volume (tests) run nothing.
    virtual bool RunWhileHeld(const std::function<void(const QString& source)>& tool,
                              QString& error) {
        (void)tool;
        error = QStringLiteral("no volume is held");
        return false;
    }
};

// Opens the volume that holds the folder; nullptr with the reason when it cannot be had.
using MftVolumeOpener =
    std::function<std::unique_ptr<MftVolumeAccess>(const QString& folder, QString& error)>;

// The program's opener: the volume that holds the folder, locked (platform::VolumeLock) for as
// long as the access lives; nothing is written while it is mounted.
std::unique_ptr<MftVolumeAccess> OpenLockedVolume(const QString& folder, QString& error);

// Byte access through an open descriptor (pread, pwrite, fdatasync); the descriptor stays the
// caller's.
class FdVolumeAccess : public MftVolumeAccess {
public:
    explicit FdVolumeAccess(int fd, QString name) : m_fd(fd), m_name(std::move(name)) {}
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out, QString& error) override;
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> data, QString& error) override;
    bool Flush(QString& error) override;
    bool Close(QString& error) override;

protected:
    int m_fd;
    QString m_name;  // the source, for messages
};
