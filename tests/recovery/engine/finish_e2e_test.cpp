// From the scan to the finished copies: a photo scan of a card image holding a TIFF, a DNG and a
// JPEG made by real tools, each with foreign bytes behind it, and a file scan of compound
// documents. Recovery cuts the TIFF-based copies back to their own bytes and names them by their
// true type, and names the compound documents by the stream that tells what they are.

#include "ScanFixture.h"
#include "carving/filsigdb.h"
#include "support/CardImages.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFileInfo>

#include <map>

namespace {

// Found files by their first sector.
std::map<std::uint64_t, TCustomFile*> bySector(const std::vector<TCustomFile*>& files) {
    // Files that are not TRawFile record a failure and are left out; two files at one sector leave
    // only the last in the map.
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

// SetUp creates the work folder before each test, because recovery writes its copies there; work()
// ends with a slash so copy names can be appended directly.
class FinishEndToEnd : public ScanFixture {
protected:
    void SetUp() override {
        ScanFixture::SetUp();
        ASSERT_TRUE(QDir().mkpath(work()));
    }
    QString work() const { return path("work") + "/"; }
};

TEST_F(FinishEndToEnd, PhotoScanCutsTiffAndDngCopiesAndNamesThemByType) {
    // built.missing means a tool is absent and the test is skipped; any other error fails it.
    const testsupport::BuiltFixture built = testsupport::cameraPhotoFiles();
    if (built.missing)
        GTEST_SKIP() << built.error.toStdString();
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();

    struct Sample {
        QString file;
        QString extension;  // of the finished copy
        bool cut;           // the copy holds exactly the file
    };
    // The second TIFF is expected to come back as a DNG, so the extension must come from the
    // file's contents, not its name. The JPEG is only checked for its start.
    const std::vector<Sample> samples = {
        {"a.tif", "TIF", true}, {"b.tif", "DNG", true}, {"c.jpg", "JPG", false}};

    std::vector<QByteArray> contents;
    for (const Sample& s : samples) {
        contents.push_back(readAll(built.file(s.file)));
        ASSERT_FALSE(contents.back().isEmpty()) << s.file.toStdString();
    }
    // layout.sectors[i] is where contents[i] begins on the card, and every check below looks files
    // up by it.
    const testsupport::CardLayout layout = testsupport::layOutCard(contents);
    const std::vector<std::uint8_t>& card = layout.bytes;
    const std::vector<std::uint64_t>& sectors = layout.sectors;

    auto device = openImage(writeImage("card.img", card.size(), {{0, card}}));
    device->mountFileSystem();
    device->fullScan(kPhotos);
    // The scan takes the foreign bytes along; only the finishing can cut them off.
    for (const auto& [s, file] : bySector(host_.files()))
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (s == sectors[i] && samples[i].cut) {
                // This runs only for files already found at a sample's start; a file missing there
                // is caught after recovery.
                EXPECT_GT(file->size, contents[i].size()) << samples[i].file.toStdString();
            }
    device->recoverFiles(host_.files(), work(), kPhotos);

    // The map is built again after recovery, because the names checked are the ones the files hold
    // after recovery.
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
            // The size and bytes together show the foreign bytes were cut off and nothing else
            // changed.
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

    QStringList streams;
    for (const Document& d : documents)
        streams << d.stream;
    const testsupport::BuiltFixture built = testsupport::compoundDocuments(streams);
    if (built.missing)
        GTEST_SKIP() << built.error.toStdString();
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
    std::vector<QByteArray> files;
    for (std::size_t i = 0; i < documents.size(); ++i) {
        files.push_back(readAll(built.file(QStringLiteral("doc%1.ole").arg(i))));
        ASSERT_FALSE(files.back().isEmpty());
    }
    // layOutCardWithEmptyGaps returns the start sector of each document in layout.sectors, in the
    // same order as files.
    const testsupport::CardLayout layout = testsupport::layOutCardWithEmptyGaps(files);
    const std::vector<std::uint64_t>& sectors = layout.sectors;
    const QString image = writeImage("docs.img", layout.bytes.size(), {{0, layout.bytes}});

    // The database stays in scope for the rest of the test, through both the scan and the
    // recovery.
    TFileSigDataBase db;
    ASSERT_TRUE(useBuildSignatures(db));

    auto device = openImage(image);
    device->mountFileSystem();
    device->fullScan(kFiles);
    const auto before = bySector(host_.files());
    for (std::uint64_t s : sectors) {
        const auto it = before.find(s);
        ASSERT_NE(it, before.end()) << "nothing found at sector " << s;
        // Before recovery every document has the generic MOF extension, so the DOC and XLS names
        // checked below can only come from recovery.
        EXPECT_EQ(QFileInfo(it->second->name).suffix(), QStringLiteral("MOF"));
    }

    device->recoverFiles(host_.files(), work(), kFiles);

    const auto found = bySector(host_.files());
    for (std::size_t i = 0; i < documents.size(); ++i) {
        SCOPED_TRACE(documents[i].stream.toStdString());
        // at() throws if nothing was found at the sector, and the test then fails.
        const TCustomFile* file = found.at(sectors[i]);
        EXPECT_EQ(QFileInfo(file->name).suffix(), documents[i].extension)
            << file->name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(work() + file->name)) << file->name.toStdString();
        const QString stem = QFileInfo(file->name).completeBaseName();
        // Recovery must rename the copy; a leftover file with the same stem and MOF means a second
        // copy was written instead.
        EXPECT_FALSE(QFileInfo::exists(work() + stem + ".MOF")) << "the copy was renamed";
    }
}
