// End to end on a real FAT32 card image made at test time (mkfs.fat, mtools, ImageMagick):
// every JPEG, kept or deleted, is found at its first cluster and its copy starts with the
// original's bytes.

#include "ScanFixture.h"
#include "platform/base/ByteOrder.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <map>

namespace {

// Runs a tool; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

TEST_F(ScanFixture, EveryJpegOfAFatCardIsFoundAtItsCluster) {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mshowfat", "convert"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty() &&
            QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty())
            GTEST_SKIP() << tool << " is not installed (dosfstools, mtools, imagemagick)";
    }
    const QString mkfs = QStandardPaths::findExecutable("mkfs.fat").isEmpty()
                             ? QStandardPaths::findExecutable("mkfs.fat", {"/usr/sbin", "/sbin"})
                             : QStandardPaths::findExecutable("mkfs.fat");
    const QString card = path("card.img");
    ASSERT_TRUE(run(mkfs, {"-C", "-F", "32", card, "65536"})) << "mkfs.fat failed";

    // Photos of different sizes; noise keeps them from compressing to nothing.
    const int sides[][2] = {{640, 480}, {96, 64},   {320, 240}, {1024, 768},
                            {33, 17},   {200, 600}, {800, 100}, {450, 450}};
    std::map<QString, QByteArray> originals;
    for (std::size_t i = 0; i < std::size(sides); ++i) {
        const QString name = QString("P%1.JPG").arg(i);
        ASSERT_TRUE(run("convert", {"-size", QString("%1x%2").arg(sides[i][0]).arg(sides[i][1]),
                                    "xc:gray", "+noise", "Random", path(name)}))
            << "convert failed";
        originals[name] = readAll(path(name));
        ASSERT_TRUE(run("mcopy", {"-i", card, path(name), "::" + name}));
    }

    // The sector of each photo's first cluster, then delete every third photo.
    const QByteArray boot = readAll(card).left(512);
    const platform::LeReader bpb(std::span(reinterpret_cast<const std::uint8_t*>(boot.data()),
                                           static_cast<std::size_t>(boot.size())));
    const std::uint64_t dataStart =
        *bpb.u16(14) + std::uint64_t{*bpb.u8(16)} * *bpb.u32(36);  // reserved + FATs
    const std::uint64_t perCluster = *bpb.u8(13);
    std::map<std::uint64_t, QString> startOf;
    static const QRegularExpression firstCluster("<(\\d+)");
    int i = 0;
    for (const auto& [name, bytes] : originals) {
        const auto fat = run("mshowfat", {"-i", card, "::" + name});
        ASSERT_TRUE(fat);
        const auto m = firstCluster.match(*fat);
        ASSERT_TRUE(m.hasMatch()) << fat->toStdString();
        startOf[dataStart + (m.captured(1).toULongLong() - 2) * perCluster] = name;
        if (i++ % 3 == 0) {
            ASSERT_TRUE(run("mdel", {"-i", card, "::" + name}));
        }
    }

    auto device = openImage(card);
    device->mountFileSystem();
    device->fullScan(kPhotos);
    ASSERT_TRUE(QDir().mkpath(path("work")));
    device->recoverFiles(host_.files(), path("work") + "/", kPhotos);

    EXPECT_EQ(host_.count(), originals.size()) << "nothing but the photos is found";
    std::size_t matched = 0;
    for (const TCustomFile* f : host_.files()) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        ASSERT_NE(raw, nullptr);
        const auto it = startOf.find(raw->startSector);
        if (it == startOf.end()) {
            ADD_FAILURE() << "found at sector " << raw->startSector << ", where no photo begins";
            continue;
        }
        const QByteArray copy = readAll(path("work") + "/" + f->name);
        EXPECT_TRUE(copy.startsWith(originals[it->second])) << it->second.toStdString();
        ++matched;
    }
    EXPECT_EQ(matched, originals.size());
}

}  // namespace
