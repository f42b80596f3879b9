// End to end on a real FAT32 card image made at test time (mkfs.fat, mtools, ImageMagick):
// every JPEG, kept or deleted, is found at its first cluster and its copy starts with the
// original's bytes.

#include "ScanFixture.h"
#include "platform/base/ByteOrder.h"
#include "support/BuildFixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <map>

namespace {

// Runs a tool; its standard output, or nothing when it failed.
std::optional<QString> run(const QString& program, const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MTOOLS_SKIP_CHECK", "1");
    p.setProcessEnvironment(env);
    p.start(testsupport::findTool(program), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Photos of different sizes; noise keeps them from compressing to nothing.
constexpr int kSides[][2] = {{640, 480}, {96, 64},   {320, 240}, {1024, 768},
                             {33, 17},   {200, 600}, {800, 100}, {450, 450}};

// Makes the card in dir once per build: a FAT32 image "card.img" holding the photos
// "P<n>.JPG" (also kept beside it) with every third deleted, and "starts.txt", a line
// "<sector> <name>" for the first cluster of each photo. The reason when it fails.
QString makeCard(const QString& dir) {
    const QString card = dir + "/card.img";
    if (!run("mkfs.fat", {"-C", "-F", "32", card, "65536"}))
        return "mkfs.fat failed";
    std::map<QString, QByteArray> originals;
    for (std::size_t i = 0; i < std::size(kSides); ++i) {
        const QString name = QString("P%1.JPG").arg(i);
        const QString file = dir + "/" + name;
        if (!run("convert", {"-size", QString("%1x%2").arg(kSides[i][0]).arg(kSides[i][1]),
                             "xc:gray", "+noise", "Random", file}))
            return "convert failed";
        if (!run("mcopy", {"-i", card, file, "::" + name}))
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
        const auto fat = run("mshowfat", {"-i", card, "::" + name});
        const auto m = firstCluster.match(fat.value_or(QString()));
        if (!m.hasMatch())
            return "mshowfat: " + fat.value_or(QStringLiteral("failed"));
        starts += QByteArray::number(dataStart + (m.captured(1).toULongLong() - 2) * perCluster) +
                  ' ' + name.toUtf8() + '\n';
        if (i++ % 3 == 0 && !run("mdel", {"-i", card, "::" + name}))
            return "mdel failed";
    }
    QFile list(dir + "/starts.txt");
    if (!list.open(QIODevice::WriteOnly) || list.write(starts) != starts.size())
        return "cannot write " + list.fileName();
    return {};
}

TEST_F(ScanFixture, EveryJpegOfAFatCardIsFoundAtItsCluster) {
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mshowfat", "convert"}) {
        if (testsupport::findTool(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed (dosfstools, mtools, imagemagick)";
    }
    const testsupport::BuiltFixture built = testsupport::buildFixture(
        "fatcard", "FAT32 card of 8 noisy photos, every third deleted", makeCard);
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
    const QString card = built.file("card.img");
    std::map<QString, QByteArray> originals;
    std::map<std::uint64_t, QString> startOf;
    for (const QString& line : QString::fromUtf8(fileBytes(built.file("starts.txt"))).split('\n')) {
        if (line.isEmpty())
            continue;
        const QString name = line.section(' ', 1);
        startOf[line.section(' ', 0, 0).toULongLong()] = name;
        originals[name] = fileBytes(built.file(name));
    }
    ASSERT_EQ(originals.size(), std::size(kSides));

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
