#pragma once
// Card images that the scans of both recovery programs are tried on, made by real tools once
// per build (see BuildFixture.h):
// - a FAT32 card of noisy JPEG photos, every third deleted (mkfs.fat, mtools, ImageMagick);
// - photos made by ImageMagick and exiftool (a striped TIFF, a DNG, a JPEG) laid one after
//   another with random foreign sectors between them;
// - compound documents made by "gsf createole", one stream each.

#include "platform/base/ByteOrder.h"
#include "support/BuildFixture.h"
#include "support/ToolRun.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <vector>

namespace testsupport {

namespace cardimages {

// Runs a tool; its standard output, or nothing when it failed.
inline std::optional<QString> runForOutput(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MTOOLS_SKIP_CHECK", "1");
    p.setProcessEnvironment(env);
    p.start(findTool(program), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Photos of different sizes; noise keeps them from compressing to nothing.
constexpr int kSides[][2] = {{640, 480}, {96, 64},   {320, 240}, {1024, 768},
                             {33, 17},   {200, 600}, {800, 100}, {450, 450}};

// Makes the card in dir: a FAT32 image "card.img" holding the photos "P<n>.JPG" (also kept
// beside it) with every third deleted, and "starts.txt", a line "<sector> <name>" for the
// first cluster of each photo. The reason when it fails.
inline QString makeFatCard(const QString& dir) {
    const QString card = dir + "/card.img";
    if (!runForOutput("mkfs.fat", {"-C", "-F", "32", card, "65536"}))
        return "mkfs.fat failed";
    std::map<QString, QByteArray> originals;
    for (std::size_t i = 0; i < std::size(kSides); ++i) {
        const QString name = QString("P%1.JPG").arg(i);
        const QString file = dir + "/" + name;
        if (!runForOutput("convert", {"-size", QString("%1x%2").arg(kSides[i][0]).arg(kSides[i][1]),
                                      "xc:gray", "+noise", "Random", file}))
            return "convert failed";
        if (!runForOutput("mcopy", {"-i", card, file, "::" + name}))
            return "mcopy failed";
        originals[name] = fileBytes(file);
    }

    // The sector of each photo's first cluster, then delete every third photo.
    const QByteArray boot = fileBytes(card).left(512);
    const platform::LeReader bpb(std::span(reinterpret_cast<const std::uint8_t*>(boot.data()),
                                           static_cast<std::size_t>(boot.size())));
    const std::uint64_t dataStart =
        *bpb.u16(14) + std::uint64_t{*bpb.u8(16)} * *bpb.u32(36);  // reserved + FATs
    const std::uint64_t perCluster = *bpb.u8(13);
    static const QRegularExpression firstCluster("<(\\d+)");
    QByteArray starts;
    int i = 0;
    for (const auto& [name, bytes] : originals) {
        const auto fat = runForOutput("mshowfat", {"-i", card, "::" + name});
        const auto m = firstCluster.match(fat.value_or(QString()));
        if (!m.hasMatch())
            return "mshowfat: " + fat.value_or(QStringLiteral("failed"));
        starts += QByteArray::number(dataStart + (m.captured(1).toULongLong() - 2) * perCluster) +
                  ' ' + name.toUtf8() + '\n';
        if (i++ % 3 == 0 && !runForOutput("mdel", {"-i", card, "::" + name}))
            return "mdel failed";
    }
    QFile list(dir + "/starts.txt");
    if (!list.open(QIODevice::WriteOnly) || list.write(starts) != starts.size())
        return "cannot write " + list.fileName();
    return {};
}

}  // namespace cardimages

// The tools the FAT card needs that are not installed, or empty.
inline QString missingFatCardTool() {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mshowfat", "convert"})
        if (findTool(tool).isEmpty())
            return QStringLiteral("%1 is not installed (dosfstools, mtools, imagemagick)")
                .arg(tool);
    return {};
}

// The FAT32 card: "card.img", "starts.txt" and the photos "P<n>.JPG".
inline BuiltFixture fatCardImage() {
    return buildFixture("fatcard", "FAT32 card of 8 noisy photos, every third deleted",
                        cardimages::makeFatCard);
}

// A striped TIFF ("a.tif"), a DNG ("b.tif", a TIFF tagged as DNG) and a JPEG ("c.jpg").
inline BuiltFixture cameraPhotoFiles() {
    return toolFixture(
        "e2e-photos",
        {{"convert", "-size", "97x61", "gradient:red-blue", "-define", "tiff:rows-per-strip=7",
          "-endian", "LSB", "{dir}/a.tif"},
         {"convert", "-size", "80x40", "gradient:", "-endian", "LSB", "{dir}/b.tif"},
         {"exiftool", "-q", "-overwrite_original", "-DNGVersion=1.4.0.0", "{dir}/b.tif"},
         {"convert", "-size", "64x48", "plasma:", "{dir}/c.jpg"}});
}

// Files laid one after another on a card of 512-byte sectors: 16 empty sectors, then each file
// at a sector of its own followed by 40 sectors of random bytes, then 16 empty sectors. The
// first byte of every foreign sector is zero so that none of them looks like the start of a
// picture.
struct CardLayout {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> sectors;  // where each file starts
};

inline CardLayout layOutCard(const std::vector<QByteArray>& files, std::uint32_t seed = 11) {
    constexpr std::uint64_t kSector = 512;
    std::mt19937 random(seed);
    CardLayout card;
    card.bytes.assign(16 * kSector, 0);
    for (const QByteArray& bytes : files) {
        card.sectors.push_back(card.bytes.size() / kSector);
        card.bytes.insert(card.bytes.end(), bytes.begin(), bytes.end());
        const std::uint64_t end = ((card.bytes.size() + kSector - 1) / kSector + 40) * kSector;
        while (card.bytes.size() < end)
            card.bytes.push_back(
                card.bytes.size() % kSector == 0 ? 0 : static_cast<std::uint8_t>(random()));
    }
    card.bytes.resize(card.bytes.size() + 16 * kSector, 0);
    return card;
}

// Files laid on a card of 512-byte sectors with nothing between them: 16 empty sectors, then
// each file at a sector of its own followed by 64 empty sectors, and 64 more at the end.
inline CardLayout layOutCardWithEmptyGaps(const std::vector<QByteArray>& files) {
    constexpr std::uint64_t kSector = 512;
    CardLayout card;
    std::uint64_t sector = 16;
    for (const QByteArray& bytes : files) {
        card.sectors.push_back(sector);
        card.bytes.resize(sector * kSector, 0);
        card.bytes.insert(card.bytes.end(), bytes.begin(), bytes.end());
        sector += (static_cast<std::uint64_t>(bytes.size()) + kSector - 1) / kSector + 64;
    }
    card.bytes.resize((sector + 64) * kSector, 0);
    return card;
}

// Compound documents "doc<i>.ole", each holding one stream of the given name.
inline BuiltFixture compoundDocuments(const QStringList& streams) {
    if (findTool("gsf").isEmpty())
        return {{}, "gsf is not installed (libgsf-bin)", true};
    const QString recipe = "gsf createole, 300 lines: " + streams.join(' ');
    return buildFixture("e2e-documents", recipe, [&](const QString& dir) -> QString {
        QString log;
        for (qsizetype i = 0; i < streams.size(); ++i) {
            const QString source = dir + QStringLiteral("/src%1").arg(i);
            QFile stream(source + "/" + streams[i]);
            if (!QDir().mkpath(source) || !stream.open(QIODevice::WriteOnly))
                return "cannot write " + stream.fileName();
            for (int line = 0; line < 300; ++line)
                stream.write("A stream that tells the document's type.\n");
            stream.close();
            const QString out = dir + QStringLiteral("/doc%1.ole").arg(i);
            if (!runTool("gsf", {"createole", out, streams[i]}, &log, source))
                return log;
        }
        return {};
    });
}

}  // namespace testsupport
