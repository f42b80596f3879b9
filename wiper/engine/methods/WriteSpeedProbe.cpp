#include "wiper/engine/methods/WriteSpeedProbe.h"

#include <QFile>
#include <array>
#include <cstdint>

#include <fcntl.h>
#include <unistd.h>

#include "platform/base/Clock.h"
#include "platform/base/FileIo.h"
#include "platform/base/PrivateFolder.h"
#include "platform/desktop/Profile.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/passes/FdWipeFile.h"
#include "wiper/engine/passes/PassLease.h"
#include "wiper/engine/passes/WritePass.h"

namespace {

constexpr std::uint64_t kProbeBytes = 1024 * 1024;

// Creates the probe anew for synchronous writes; the last part is never followed as a link.
platform::FileHandle OpenProbe(const QByteArray& path) {
    return platform::FileHandle(::open(
        path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_SYNC | O_NOFOLLOW | O_CLOEXEC, 0600));
}

// One pass of zeros over 1 MB; true when every byte was written and flushed.
bool WriteZeros(PassLease& lease, int fd) {
    static constexpr std::array<std::uint8_t, 1> zero{0};
    FdWipeFile file(fd);
    return WritePass(lease, zero, 1, file, kProbeBytes, PassContext{}).done();
}

}  // namespace

WriteSpeedSource MeasureWriteSpeed(platform::Profile& profile, const QString& probeFolder) {
    const int stored =
        profile.GetProfileInt(QStringLiteral("Delete Time"), QStringLiteral("Time"), 0);
    if (stored != 0) {
        CWipeMethod::SetWriteTime(static_cast<std::uint64_t>(stored));
        return WriteSpeedSource::Stored;
    }
    if (probeFolder.isEmpty() || !platform::CreatePrivateFolder(probeFolder).ok())
        return WriteSpeedSource::NotMeasured;
    PassLease lease;
    if (!lease.held())
        return WriteSpeedSource::NotMeasured;
    const QByteArray path =
        QFile::encodeName(probeFolder + QLatin1Char('/') + QLatin1String(kProbeFileName));
    {
        // The first write is not timed: it makes the file and its blocks.
        platform::FileHandle probe = OpenProbe(path);
        if (probe.get() < 0)
            return WriteSpeedSource::NotMeasured;
        if (!WriteZeros(lease, probe.get()) || !probe.close()) {
            ::unlink(path.constData());
            return WriteSpeedSource::NotMeasured;
        }
    }
    platform::FileHandle probe = OpenProbe(path);
    if (probe.get() < 0) {
        ::unlink(path.constData());
        return WriteSpeedSource::NotMeasured;
    }
    const std::uint64_t start = TickCount64();
    const bool written = WriteZeros(lease, probe.get()) && probe.close();
    const std::uint64_t elapsed = TickCount64() - start;
    ::unlink(path.constData());
    // A pass that failed half way would time a shorter write: such a figure is not kept.
    if (!written)
        return WriteSpeedSource::NotMeasured;
    CWipeMethod::SetWriteTime(elapsed);
    const int figure = elapsed > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(elapsed);
    profile.WriteProfileInt(QStringLiteral("Delete Time"), QStringLiteral("Time"), figure);
    return WriteSpeedSource::Measured;
}
