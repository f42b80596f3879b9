// From the scan to the finished copies: a photo scan of a card image holding a TIFF, a DNG and a
// JPEG made by real tools, each with foreign bytes behind it, and a file scan of compound
// documents. Recovery cuts the TIFF-based copies back to their own bytes and names them by their
// true type, and names the compound documents by the stream that tells what they are.

#include "ScanFixture.h"
#include "carving/filsigdb.h"
#include "support/BuildFixture.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>

#include <map>
#include <random>

namespace {

std::vector<std::uint8_t> toBytes(const QByteArray& data) {
    return {data.begin(), data.end()};
}

// Found files by their first sector.
std::map<std::uint64_t, TCustomFile*> bySector(const std::vector<TCustomFile*>& files) {
    std::map<std::uint64_t, TCustomFile*> found;
    for (TCustomFile* f : files) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        EXPECT_NE(raw, nullptr);
        if (raw != nullptr)
            found[raw->startSector] = f;
    }
    return found;
}

}  // namespace

class FinishEndToEnd : public ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(work()));
    }
    QString work() const { return path("work") + "/"; }
};

TEST_F(FinishEndToEnd, PhotoScanCutsTiffAndDngCopiesAndNamesThemByType) {
    const testsupport::BuiltFixture built = testsupport::toolFixture(
        "e2e-photos",
        {{"convert", "-size", "97x61", "gradient:red-blue", "-define", "tiff:rows-per-strip=7",
          "-endian", "LSB", "{dir}/a.tif"},
         {"convert", "-size", "80x40", "gradient:", "-endian", "LSB", "{dir}/b.tif"},
         {"exiftool", "-q", "-overwrite_original", "-DNGVersion=1.4.0.0", "{dir}/b.tif"},
         {"convert", "-size", "64x48", "plasma:", "{dir}/c.jpg"}});
    if (built.missing)
        GTEST_SKIP() << built.error.toStdString();
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();

    struct Sample {
        QString file;
        QString extension;  // of the finished copy
        bool cut;           // the copy holds exactly the file
    };
    const std::vector<Sample> samples = {
        {"a.tif", "TIF", true}, {"b.tif", "DNG", true}, {"c.jpg", "JPG", false}};

    // Each file at a sector of its own, random bytes up to the next one. The first byte of every
    // foreign sector is zero so that none of them looks like the start of a picture.
    std::mt19937 random(11);
    std::vector<std::uint8_t> card(16 * kSector, 0);
    std::vector<std::uint64_t> sectors;
    std::vector<QByteArray> contents;
    for (const Sample& s : samples) {
        const QByteArray bytes = readAll(built.file(s.file));
        ASSERT_FALSE(bytes.isEmpty()) << s.file.toStdString();
        sectors.push_back(card.size() / kSector);
        contents.push_back(bytes);
        card.insert(card.end(), bytes.begin(), bytes.end());
        const std::uint64_t end =
            ((card.size() + kSector - 1) / kSector + 40) * kSector;  // 40 foreign sectors
        while (card.size() < end) {
            card.push_back(card.size() % kSector == 0 ? 0 : static_cast<std::uint8_t>(random()));
        }
    }
    card.resize(card.size() + 16 * kSector, 0);

    auto device = openImage(writeImage("card.img", card.size(), {{0, card}}));
    device->mountFileSystem();
    device->fullScan(kPhotos);
    // The scan takes the foreign bytes along; only the finishing can cut them off.
    for (const auto& [s, file] : bySector(host_.files()))
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (s == sectors[i] && samples[i].cut) {
                EXPECT_GT(file->size, contents[i].size()) << samples[i].file.toStdString();
            }
    device->recoverFiles(host_.files(), work(), kPhotos);

    const auto found = bySector(host_.files());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].file.toStdString());
        const auto it = found.find(sectors[i]);
        ASSERT_NE(it, found.end()) << "nothing found at sector " << sectors[i];
        const QString name = it->second->name;
        EXPECT_EQ(QFileInfo(name).suffix(), samples[i].extension) << name.toStdString();
        const QFileInfo copy(work() + name);
        ASSERT_TRUE(copy.exists()) << name.toStdString();
        const QByteArray bytes = readAll(copy.filePath());
        if (samples[i].cut) {
            EXPECT_EQ(copy.size(), contents[i].size());
            EXPECT_TRUE(bytes == contents[i]);
        } else {
            EXPECT_TRUE(bytes.startsWith(contents[i])) << "copy of " << bytes.size() << " bytes";
        }
    }
}

TEST_F(FinishEndToEnd, FileScanNamesCompoundDocumentsByTheirStream) {
    struct Document {
        QString stream;
        QString extension;
    };
    const std::vector<Document> documents = {{"WordDocument", "DOC"}, {"Workbook", "XLS"}};

    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
    std::vector<std::uint64_t> sectors;
    std::uint64_t sector = 16;
    // Each document is made by "gsf createole" from a folder holding its one stream.
    if (testsupport::findTool("gsf").isEmpty())
        GTEST_SKIP() << "gsf is not installed (libgsf-bin)";
    QString recipe = QStringLiteral("gsf createole, 300 lines:");
    for (const Document& d : documents)
        recipe += ' ' + d.stream;
    const testsupport::BuiltFixture built =
        testsupport::buildFixture("e2e-documents", recipe, [&](const QString& dir) -> QString {
            QString log;
            for (std::size_t i = 0; i < documents.size(); ++i) {
                const QString source = dir + QStringLiteral("/src%1").arg(i);
                QFile stream(source + "/" + documents[i].stream);
                if (!QDir().mkpath(source) || !stream.open(QIODevice::WriteOnly))
                    return "cannot write " + stream.fileName();
                for (int line = 0; line < 300; ++line)
                    stream.write("A stream that tells the document's type.\n");
                stream.close();
                const QString out = dir + QStringLiteral("/doc%1.ole").arg(i);
                if (!testsupport::runTool("gsf", {"createole", out, documents[i].stream}, &log,
                                          source))
                    return log;
            }
            return {};
        });
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
    for (std::size_t i = 0; i < documents.size(); ++i) {
        const QString out = built.file(QStringLiteral("doc%1.ole").arg(i));
        const QByteArray bytes = readAll(out);
        ASSERT_FALSE(bytes.isEmpty());
        pieces.push_back({sector * kSector, toBytes(bytes)});
        sectors.push_back(sector);
        sector += (static_cast<std::uint64_t>(bytes.size()) + kSector - 1) / kSector + 64;
    }
    const QString image = writeImage("docs.img", (sector + 64) * kSector, pieces);

    TFileSigDataBase db;
    ASSERT_TRUE(useBuildSignatures(db));

    auto device = openImage(image);
    device->mountFileSystem();
    device->fullScan(kFiles);
    const auto before = bySector(host_.files());
    for (std::uint64_t s : sectors) {
        const auto it = before.find(s);
        ASSERT_NE(it, before.end()) << "nothing found at sector " << s;
        EXPECT_EQ(QFileInfo(it->second->name).suffix(), QStringLiteral("MOF"));
    }

    device->recoverFiles(host_.files(), work(), kFiles);

    const auto found = bySector(host_.files());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].stream.toStdString());
        const TCustomFile* file = found.at(sectors[i]);
        EXPECT_EQ(QFileInfo(file->name).suffix(), documents[i].extension)
            << file->name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(work() + file->name)) << file->name.toStdString();
        const QString stem = QFileInfo(file->name).completeBaseName();
        EXPECT_FALSE(QFileInfo::exists(work() + stem + ".MOF")) << "the copy was renamed";
    }
}
