// Whole recoveries as a user runs them: an action on the first page, the image entry on the
// device page with a card image made here, Start; the found files are listed and copied into
// the work folder; Rescan ends the session and removes the folder.

#include "recovery/app/viewer.h"
#include "recovery/engine/CustomFile.h"
#include "support/BuildFixture.h"
#include "support/ResultsFixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QListView>
#include <QSet>
#include <QSplitter>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small PDF document written out by hand.
bool writePdf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(
        "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n"
        "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n"
        "trailer << /Root 1 0 R >>\n%%EOF\n");
    return true;
}

struct RecoveryCase {
    const char* name;
    const char* button;
    QStringList tools;
    // Makes the files for the card in folder; returns their paths.
    std::function<QStringList(const QString& folder, QString* log)> make;
    QStringList extensions;  // each must be among the found files
    bool copiesHoldOriginals;
};

QStringList makePhotos(const QString& folder, QString* log) {
    const QList<QStringList> pictures = {
        {"-size", "320x240", "gradient:red-blue"},
        {"-size", "320x240", "pattern:checkerboard"},
        {"-size", "200x150", "xc:orange", "-fill", "navy", "-draw", "circle 100,75 100,20"},
    };
    QStringList files;
    for (int i = 0; i < pictures.size(); ++i) {
        const QString file = folder + QStringLiteral("/photo%1.jpg").arg(i + 1);
        if (!runTool("convert", pictures[i] + QStringList{file}, log))
            return {};
        files << file;
    }
    return files;
}

QStringList makeVideo(const QString& folder, QString* log) {
    const QString file = folder + "/clip.avi";
    if (!runTool("ffmpeg",
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=5", "-t",
                  "1", "-c:v", "mjpeg", file},
                 log))
        return {};
    return {file};
}

QStringList makeDocuments(const QString& folder, QString* log) {
    const QString pdf = folder + "/paper.pdf";
    const QString png = folder + "/picture.png";
    const QString zip = folder + "/bundle.zip";
    const QString text = folder + "/notes.txt";
    QFile notes(text);
    if (!writePdf(pdf) || !notes.open(QIODevice::WriteOnly))
        return {};
    notes.write(QByteArray(3000, 'n'));
    notes.close();
    if (!runTool("convert", {"-size", "64x48", "xc:teal", png}, log) ||
        !runTool("zip", {"-q", "-j", zip, text}, log))
        return {};
    return {pdf, png, zip};
}

const RecoveryCase kCases[] = {
    {"Photos",
     "LbSpeedButtonRecPhotos",
     {"mkfs.fat", "mcopy", "convert"},
     makePhotos,
     {"JPG"},
     true},
    {"Videos",
     "LbSpeedButtonRecVideos",
     {"mkfs.fat", "mcopy", "ffmpeg"},
     makeVideo,
     {"AVI"},
     false},
    {"Files",
     "LbSpeedButtonRecFiles",
     {"mkfs.fat", "mcopy", "convert", "zip"},
     makeDocuments,
     {"PDF", "PNG", "ZIP"},
     false},
};

// The files made for a card and the FAT image of 4 MiB holding them, made once per build.
struct Card {
    QStringList originals;
    QString image;
    QString error;
};

Card cardOnce(const QString& name,
              const std::function<QStringList(const QString& folder, QString* log)>& make) {
    const testsupport::BuiltFixture built = testsupport::buildFixture(
        "card-" + name, "FAT image of 4096 KiB with the files of " + name,
        [&](const QString& dir) -> QString {
            QString log;
            QDir().mkpath(dir + "/files");
            const QStringList files = make(dir + "/files", &log);
            QFile list(dir + "/files.txt");
            if (files.isEmpty() || !makeFatImage(dir + "/card.img", 4096, files, &log))
                return log.isEmpty() ? QStringLiteral("the files were not made") : log;
            if (!list.open(QIODevice::WriteOnly))
                return "cannot write " + list.fileName();
            for (const QString& file : files)
                list.write(QFileInfo(file).fileName().toUtf8() + '\n');
            return {};
        });
    if (built.dir.isEmpty())
        return {{}, {}, built.error};
    Card card{{}, built.file("card.img"), {}};
    for (const QString& file : QString::fromUtf8(contents(built.file("files.txt"))).split('\n'))
        if (!file.isEmpty())
            card.originals << built.file("files/" + file);
    return card;
}

class Recovery : public Results, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, FoundFilesAreListedAndCopiedAndRescanRemovesTheWorkFolder) {
    const RecoveryCase& c = GetParam();
    if (const QString tool = missingTool(c.tools); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";

    const Card card = cardOnce(QString::fromLatin1(c.name), c.make);
    ASSERT_TRUE(card.error.isEmpty()) << card.error.toStdString();
    const QStringList& originals = card.originals;
    const QString& image = card.image;

    // The image holds no partition table: the question is answered No.
    answer = [](const platform::PromptRequest& r) {
        return r.text.startsWith("Does this media have a partition table?")
                   ? platform::PromptResult::No
                   : platform::PromptResult::None;
    };
    recoverFromImage(c.button, image);

    EXPECT_FALSE(FormScreen2->isVisible());
    ASSERT_TRUE(MainForm->isVisible());
    EXPECT_FALSE(prompted("Scan completed.")) << promptTexts().join("\n").toStdString();

    // Every found file is listed and has its copy in the private work folder.
    const QString work = MainForm->TempPath;
    const QStringList names = listedNames();
    ASSERT_EQ(static_cast<std::size_t>(names.size()), MainForm->FoundFiles.size());
    QSet<QString> extensions;
    for (const QString& name : names) {
        extensions.insert(QFileInfo(name).suffix().toUpper());
        EXPECT_TRUE(QFileInfo(work + name).isFile()) << name.toStdString();
        EXPECT_GT(QFileInfo(work + name).size(), 0) << name.toStdString();
    }
    for (const QString& ext : c.extensions)
        EXPECT_TRUE(extensions.contains(ext))
            << ext.toStdString() << " not among " << names.join(' ').toStdString();
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(work).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(statusPanel(0), "Ready");
    EXPECT_EQ(statusPanel(1), QStringLiteral("Files found: %1").arg(names.size()));

    if (c.copiesHoldOriginals) {
        // A carved photo runs from its header to the next one: each copy begins with the
        // picture that was on the card, in card order.
        ASSERT_EQ(names.size(), originals.size()) << names.join(' ').toStdString();
        for (int i = 0; i < names.size(); ++i)
            EXPECT_TRUE(contents(work + names[i]).startsWith(contents(originals[i])))
                << names[i].toStdString() << " does not begin with " << originals[i].toStdString();
    }

    click("ButtonOpenDrive");  // Rescan
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_FALSE(MainForm->isVisible());
    EXPECT_TRUE(FormScreen1->isVisible());
    EXPECT_TRUE(listedNames().isEmpty());
    EXPECT_TRUE(MainForm->FoundFiles.empty());
    EXPECT_EQ(statusPanel(0), "Ready");
    EXPECT_EQ(statusPanel(1), "Files found: 0");
    // The next session uses the same folder name.
    EXPECT_EQ(MainForm->TempPath, work);
}

INSTANTIATE_TEST_SUITE_P(Actions, Recovery, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

// The results window with found photos, in both views, for the documentation.
TEST_F(Results, ScreenshotsOfListAndThumbnails) {
    if (const QString tool = missingTool({"mkfs.fat", "mcopy", "convert"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    const Card card = cardOnce("Photos", makePhotos);
    ASSERT_TRUE(card.error.isEmpty()) << card.error.toStdString();
    recoverFromImage("LbSpeedButtonRecPhotos", card.image);
    ASSERT_EQ(listedNames().size(), 3);

    MainForm->setWindowState(Qt::WindowNoState);
    MainForm->resize(1000, 620);
    // The photo with the disc, clicked: it shows in the preview panel.
    listView()->selectionModel()->select(listView()->model()->index(2, 0),
                                         QItemSelectionModel::Select);
    MainForm->ListView1Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MainForm->PreviewFile, MainForm->FoundFiles[2].get());
    const QString docs = QStringLiteral(TEMBRIX_SOURCE_DIR "/docs/");
    EXPECT_TRUE(MainForm->grab().save(docs + "results.png"));

    // A wider preview panel.
    auto* splitter = MainForm->findChild<QSplitter*>("Splitter1");
    const QList<int> sizes = splitter->sizes();
    splitter->setSizes({560, 440});
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->grab().save(docs + "preview.png"));
    splitter->setSizes(sizes);
    QCoreApplication::processEvents();

    MainForm->findChild<QAction*>("MenuViewThumbnails")->trigger();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainForm->thumbnailMode());
    EXPECT_TRUE(MainForm->grab().save(docs + "results-thumbs.png"));
    // Every listed file got its thumbnail while the view was drawn.
    EXPECT_EQ(MainForm->Thumbnails->count(), 3u);

    MainForm->MenuRescanClick();
    EXPECT_EQ(MainForm->Thumbnails->count(), 0u);
}

}  // namespace
