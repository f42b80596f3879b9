#pragma once
// An NTFS volume image made once per build by mkntfs, and a fault a repair must undo: record 0
// of the $MFT mirror made different from $MFT itself.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/base/ByteOrder.h"
#include "support/BuildFixture.h"

namespace ntfscheck {

inline constexpr qint64 kImageBytes = 8 * 1024 * 1024;

// The fixture folder holding "ntfs.img"; missing set when mkntfs is not installed.
inline testsupport::BuiltFixture ntfsImage() {
    if (testsupport::findTool("mkntfs").isEmpty())
        return {{}, "mkntfs is not installed", true};
    return testsupport::buildFixture(
        "chkdsk-ntfs", "mkntfs -F -Q -q 8MiB", [](const QString& dir) -> QString {
            QFile image(dir + "/ntfs.img");
            if (!image.open(QIODevice::WriteOnly) || !image.resize(kImageBytes))
                return "cannot create " + image.fileName();
            image.close();
            QString log;
            return testsupport::runTool("mkntfs", {"-F", "-Q", "-q", image.fileName()}, &log)
                       ? QString()
                       : log;
        });
}

// Byte offsets of the first records of $MFT and of its mirror, from the boot sector.
struct MftPlaces {
    qint64 mft = 0;
    qint64 mirror = 0;
};

inline std::optional<MftPlaces> mftPlaces(QFile& volume) {
    volume.seek(0);
    const QByteArray boot = volume.read(512);
    const platform::LeReader r(std::span(reinterpret_cast<const std::uint8_t*>(boot.constData()),
                                         static_cast<std::size_t>(boot.size())));
    const auto sectorBytes = r.u16(0x0B);
    const auto sectorsPerCluster = r.u8(0x0D);
    const auto mft = r.u64(0x30);
    const auto mirror = r.u64(0x38);
    if (!sectorBytes || !sectorsPerCluster || !mft || !mirror)
        return std::nullopt;
    const qint64 cluster = qint64{*sectorBytes} * *sectorsPerCluster;
    return MftPlaces{static_cast<qint64>(*mft) * cluster, static_cast<qint64>(*mirror) * cluster};
}

// Overwrites 8 bytes inside mirror record 0 (past its header and fix-up array).
inline bool damageMirror(const QString& path) {
    QFile volume(path);
    if (!volume.open(QIODevice::ReadWrite))
        return false;
    const auto places = mftPlaces(volume);
    return places && volume.seek(places->mirror + 0x100) &&
           volume.write(QByteArray(8, '\x55')) == 8;
}

// True when mirror record 0 equals $MFT record 0 (1024 bytes).
inline bool mirrorMatches(const QString& path) {
    QFile volume(path);
    if (!volume.open(QIODevice::ReadOnly))
        return false;
    const auto places = mftPlaces(volume);
    if (!places || !volume.seek(places->mft))
        return false;
    const QByteArray mft = volume.read(1024);
    if (!volume.seek(places->mirror))
        return false;
    return mft.size() == 1024 && volume.read(1024) == mft;
}

}  // namespace ntfscheck
