/*
 * Reaches mounted removable volumes for the FAT scrubber. Find looks a path up among the current
 * removable volumes, OpenForReading opens a volume's source read-only, Hold locks the volume
 * through platform::VolumeLock inside a LockedVolume, and RemoveFolder calls rmdir.
 * SystemFatVolumeAccess hands out one function-local instance.
 */
#include "wiper/engine/fat/FatVolumeAccess.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/devices/RemovableVolumes.h"
#include "platform/devices/VolumeLock.h"
#include "wiper/engine/volumes/MediumUseText.h"
#include "wiper/engine/volumes/UnmountRecords.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// A read-only device that owns its descriptor.
class OwnedReadDevice : public FdFatDevice {
public:
    // The base is constructed first and gets the raw descriptor before m_fd takes it over; m_fd
    // then keeps the descriptor for as long as the device lives.
    explicit OwnedReadDevice(platform::FileHandle fd)
        : FdFatDevice(fd.get(), false), m_fd(std::move(fd)) {}

private:
    platform::FileHandle m_fd;
};

class LockedVolume : public FatVolumeAccess::Held {
public:
    LockedVolume() = default;
    ~LockedVolume() override {
        // The device goes before the lock is let go, since it was built on the lock's descriptor.
        m_device.reset();
        m_lock.Unlock();
        // A volume left unmounted (it could not be mounted again) keeps its record.
        if (!m_lock.LeftUnmounted())
            RemoveUnmountRecord(m_record);
    }
    LockedVolume(const LockedVolume&) = delete;
    LockedVolume& operator=(const LockedVolume&) = delete;
    bool Lock(const QString& mountPoint, QString& error) {
        // Written before the volume is unmounted: a program that ends before it is mounted again
        // leaves the record, and its next start tells the user.
        m_record = WriteUnmountRecord(mountPoint);
        // When the lock fails the record stays written. The destructor, which runs when Hold drops
        // this object, removes it unless the volume was left unmounted.
        if (!m_lock.Lock(mountPoint)) {
            error = VolumeLockErrorText(m_lock);
            return false;
        }
        m_device = std::make_unique<FdFatDevice>(m_lock.Fd(), true);
        return true;
    }
    FatDevice& Device() override { return *m_device; }
    bool Release(QString& error) override {
        // The device is dropped before unlocking, as in the destructor, and the record is removed
        // only once the unlock succeeds.
        m_device.reset();
        if (!m_lock.Unlock()) {
            error = VolumeLockErrorText(m_lock);
            return false;
        }
        RemoveUnmountRecord(m_record);
        m_record.clear();
        return true;
    }

private:
    platform::VolumeLock m_lock;
    std::unique_ptr<FdFatDevice> m_device;
    QString m_record;  // kept while the volume is not mounted again
};

class SystemAccess : public FatVolumeAccess {
public:
    bool Find(const QString& path, QString& mountPoint, QString& source) override {
        const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
        // Paths cross to and from the platform layer as bytes in the local file-name encoding of
        // QFile::encodeName and decodeName.
        const platform::RemovableVolume* volume =
            volumes.volumeOf(QFile::encodeName(path).toStdString());
        if (volume == nullptr)
            return false;
        mountPoint = QFile::decodeName(QByteArray::fromStdString(volume->mountPoint));
        source = QFile::decodeName(QByteArray::fromStdString(volume->source));
        return true;
    }
    std::unique_ptr<FatDevice> OpenForReading(const QString& source, QString& error) override {
        // O_CLOEXEC keeps the descriptor out of any program this process starts.
        platform::FileHandle fd(
            ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0) {
            error =
                skarvel::FormatResString(skarvel::res::IDS_FAT_SOURCE_NOT_OPENED,
                                         {source, QString::fromLocal8Bit(std::strerror(errno))});
            return nullptr;
        }
        return std::make_unique<OwnedReadDevice>(std::move(fd));
    }
    std::unique_ptr<Held> Hold(const QString& mountPoint, QString& error) override {
        auto held = std::make_unique<LockedVolume>();
        if (!held->Lock(mountPoint, error))
            return nullptr;
        return held;
    }
    bool RemoveFolder(const QString& path) override {
        // rmdir removes an empty folder only and never follows a link.
        return ::rmdir(QFile::encodeName(path).constData()) == 0;
    }
};

}  // namespace

FatVolumeAccess& SystemFatVolumeAccess() {
    // Built on first use; it keeps no state, so one instance serves every caller.
    static SystemAccess access;
    return access;
}
