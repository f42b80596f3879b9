#pragma once
// FAT cards made with mkfs.fat and mtools (once per build) whose folders hold deleted entries
// that a test turns into end marks (first byte 0): behind one stands a live file ("Ghost
// photo.jpg" in the root, "Ghost in folder.jpg" in /DCIM) that fsck.fat and some drivers list and
// others (fusefat) do not, or only the deleted entries of "Gone photo.jpg". Also where an entry
// lies in the image, to change it by hand.
//
// The root: DCIM, "Keep photo.jpg", "Wipe me.jpg", XONE.TXT (deleted), XTWO.TXT (deleted), "Ghost
// photo.jpg", ZEND.TXT (deleted), "Gone photo.jpg" (deleted). /DCIM: ".", "..", YONE.TXT (deleted),
// "Ghost in folder.jpg", LIVE.TXT.

#include <QByteArray>
#include <QFile>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

#include "FatTestSupport.h"
#include "support/BuildFixture.h"
#include "support/ToolRun.h"
#include "wiper/engine/fat/FatDirectory.h"
#include "wiper/engine/fat/FatShortPaths.h"
#include "wiper/engine/fat/FatVolume.h"

namespace fattest {

struct EndMarkCard {
    const char* name;  // the image's file name in the fixture
    QStringList mkfs;  // size in MiB, then the options
};

inline const EndMarkCard kFat12Card{"fat12.img", {"4", "-F", "12"}};
inline const EndMarkCard kFat16Card{"fat16.img", {"16", "-F", "16"}};
inline const EndMarkCard kFat32Card{"fat32.img", {"40", "-F", "32", "-s", "1"}};

// What each file holds: its name repeated.
inline QByteArray endMarkContent(const QString& name) {
    return (name + QLatin1Char('|')).toUtf8().repeated(300);
}

// The three cards; error (missing set when a tool is not installed) when they cannot be made.
inline testsupport::BuiltFixture endMarkCards() {
    if (const QString tool =
            testsupport::missingTool({"mkfs.fat", "mcopy", "mmd", "mdel", "fsck.fat"});
        !tool.isEmpty())
        return {{}, tool + " is not installed", true};
    return testsupport::buildFixture(
        "fat-endmark-cards", "mkfs.fat 12/16/32 + mtools, end-mark layout v2",
        [](const QString& dir) -> QString {
            QString log;
            const auto put = [&](const QString& img, const QString& to) {
                const QString local = dir + "/data.bin";
                QFile f(local);
                if (!f.open(QIODevice::WriteOnly) ||
                    f.write(endMarkContent(to.section('/', -1))) < 0)
                    return false;
                f.close();
                return testsupport::runTool("mcopy", {"-i", img, local, "::" + to}, &log);
            };
            for (const EndMarkCard& card : {kFat12Card, kFat16Card, kFat32Card}) {
                const QString img = dir + '/' + card.name;
                QFile(img).open(QIODevice::WriteOnly);
                QFile(img).resize(card.mkfs[0].toLongLong() * 1024 * 1024);
                bool ok = testsupport::runTool("mkfs.fat", card.mkfs.mid(1) << img, &log) &&
                          testsupport::runTool("mmd", {"-i", img, "::/DCIM"}, &log);
                for (const char* to :
                     {"/Keep photo.jpg", "/Wipe me.jpg", "/XONE.TXT", "/XTWO.TXT",
                      "/Ghost photo.jpg", "/ZEND.TXT", "/Gone photo.jpg", "/DCIM/YONE.TXT",
                      "/DCIM/Ghost in folder.jpg", "/DCIM/LIVE.TXT"})
                    ok = ok && put(img, to);
                ok = ok &&
                     testsupport::runTool("mdel",
                                          {"-i", img, "::/XONE.TXT", "::/XTWO.TXT", "::/ZEND.TXT",
                                           "::/Gone photo.jpg", "::/DCIM/YONE.TXT"},
                                          &log);
                if (!ok)
                    return log;
            }
            QFile::remove(dir + "/data.bin");
            return {};
        });
}

// The byte offset in the image of the entry whose 11 name bytes are name11 (the first byte of a
// deleted one left out of the comparison when deleted is set), in the folder at folder below the
// root (none: the root); nothing when it is not there.
inline std::optional<std::uint64_t> entryOffset(const QByteArray& image, const QStringList& folder,
                                                const char* name11, bool deleted = false) {
    MemoryFatDevice device(std::vector<std::uint8_t>(image.begin(), image.end()), false);
    FatVolume volume(device);
    if (!volume.Prepare())
        return std::nullopt;
    FatDirRef dir = fatdir::Root(volume);
    if (!folder.isEmpty()) {
        QByteArray path;
        const std::optional<FatDirEntry> entry = FatShortPaths(volume).Find(folder, path);
        if (!entry || !entry->IsDirectory())
            return std::nullopt;
        dir = FatDirRef{entry->firstCluster, path + '\\', false};
    }
    std::vector<std::uint8_t> bytes;
    if (!fatdir::ReadDirectory(volume, dir, bytes))
        return std::nullopt;
    const std::size_t from = deleted ? 1 : 0;
    std::size_t slot = 0;
    for (; slot * 32 < bytes.size(); ++slot)
        if (std::equal(name11 + from, name11 + 11, bytes.begin() + slot * 32 + from) &&
            (!deleted || bytes[slot * 32] == 0xE5))
            break;
    if (slot * 32 >= bytes.size())
        return std::nullopt;
    const std::uint64_t sector = volume.BytesPerSector();
    if (dir.fixedRoot)
        return std::uint64_t{volume.RootStart()} * sector + slot * 32;
    const auto chain = volume.Chain(dir.location);
    const std::uint64_t perCluster = volume.BytesPerCluster() / 32;
    if (!chain || slot / perCluster >= chain->size())
        return std::nullopt;
    return volume.ClusterSector((*chain)[slot / perCluster]) * sector + (slot % perCluster) * 32;
}

// The entry turned into an end mark (its first byte 0); false when it is not there.
inline bool makeEndMark(QByteArray& image, const QStringList& folder, const char* name11) {
    const std::optional<std::uint64_t> at = entryOffset(image, folder, name11, true);
    if (!at)
        return false;
    image[static_cast<qsizetype>(*at)] = 0;
    return true;
}

}  // namespace fattest
