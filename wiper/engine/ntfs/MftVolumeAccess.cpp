#include "wiper/engine/ntfs/MftVolumeAccess.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/devices/VolumeLock.h"
#include "wiper/engine/volumes/FileSystemName.h"
#include "wiper/engine/volumes/MediumUseText.h"
#include "wiper/engine/volumes/UnmountRecords.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

QString reason(const QString& name, bool writing, std::uint64_t offset, int code) {
    return skarvel::FormatResString(
        writing ? skarvel::res::IDS_VOLUME_WRITE_FAILED : skarvel::res::IDS_VOLUME_READ_FAILED,
        {name, offset, QString::fromLocal8Bit(std::strerror(code))});
}

bool offsetFits(std::uint64_t offset, std::size_t length) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    return offset <= kMax && length <= kMax - offset;
}

// The volume held locked: unmounted and its source open exclusively until Close.
class LockedVolumeAccess : public FdVolumeAccess {
public:
    LockedVolumeAccess(std::unique_ptr<platform::VolumeLock> lock, QString record)
        : FdVolumeAccess(lock->Fd(), lock->Source()),
          m_lock(std::move(lock)),
          m_record(std::move(record)) {}
    ~LockedVolumeAccess() override {
        m_lock->Unlock();
        // A volume left unmounted (it could not be mounted again) keeps its record.
        if (!m_lock->LeftUnmounted())
            RemoveUnmountRecord(m_record);
    }
    bool Close(QString& error) override {
        m_fd = -1;
        if (m_lock->Unlock()) {
            RemoveUnmountRecord(m_record);
            m_record.clear();
            return true;
        }
        error = VolumeLockErrorText(*m_lock);
        return false;
    }
    bool RunWhileHeld(const std::function<void(const QString& source)>& tool,
                      QString& error) override {
        const QString source = m_lock->Source();
        const bool held = m_lock->HandOver([&] {
            tool(source);
            return true;
        });
        // A device is opened anew after the tool; a lock that could not be had again is gone.
        m_fd = m_lock->Fd();
        if (!held)
            error = VolumeLockErrorText(*m_lock);
        return held;
    }

private:
    std::unique_ptr<platform::VolumeLock> m_lock;
    QString m_record;  // kept while the volume is not mounted again
};

}  // namespace

bool FdVolumeAccess::Read(std::uint64_t offset, std::span<std::uint8_t> out, QString& error) {
    if (!offsetFits(offset, out.size())) {
        error = reason(m_name, false, offset, EOVERFLOW);
        return false;
    }
    if (const std::size_t done = platform::readFullyAt(m_fd, out, offset); done < out.size()) {
        // Nothing more (errno 0): the volume ends before the bytes asked for.
        error = reason(m_name, false, offset + done, errno != 0 ? errno : ENXIO);
        return false;
    }
    return true;
}

bool FdVolumeAccess::Write(std::uint64_t offset, std::span<const std::uint8_t> data,
                           QString& error) {
    if (!offsetFits(offset, data.size())) {
        error = reason(m_name, true, offset, EOVERFLOW);
        return false;
    }
    if (const std::size_t done = platform::writeFullyAt(m_fd, data, offset); done < data.size()) {
        error = reason(m_name, true, offset + done, errno != 0 ? errno : ENOSPC);
        return false;
    }
    return true;
}

bool FdVolumeAccess::Flush(QString& error) {
    if (::fdatasync(m_fd) == 0)
        return true;
    error = skarvel::FormatResString(skarvel::res::IDS_VOLUME_FLUSH_FAILED,
                                     {m_name, QString::fromLocal8Bit(std::strerror(errno))});
    return false;
}

bool FdVolumeAccess::Close(QString&) {
    m_fd = -1;
    return true;
}

std::unique_ptr<MftVolumeAccess> OpenLockedVolume(const QString& folder, QString& error) {
    const QString mountPoint = MountPointOf(folder);
    if (mountPoint.isEmpty()) {
        error = skarvel::FormatResString(skarvel::res::IDS_NO_VOLUME_HOLDS_FOLDER, {folder});
        return nullptr;
    }
    // Written before the volume is unmounted: a program that ends before it is mounted again
    // leaves the record, and its next start tells the user.
    const QString record = WriteUnmountRecord(mountPoint);
    auto lock = std::make_unique<platform::VolumeLock>();
    if (!lock->Lock(mountPoint) || lock->Fd() < 0) {
        error = VolumeLockErrorText(*lock);
        if (!lock->LeftUnmounted())
            RemoveUnmountRecord(record);
        return nullptr;
    }
    return std::make_unique<LockedVolumeAccess>(std::move(lock), record);
}
