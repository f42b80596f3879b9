// The preview panel of the results window: pictures decoded from the work-folder copies, media
// files played to their end, files the player rejects tried as pictures, and the texts shown
// for missing copies and carved compound documents.

#include "recovery/app/PreviewImage.h"
#include "recovery/engine/CustomFile.h"
#include "support/BuildFixture.h"
#include "support/ResultsFixture.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QListView>
#include <QTest>
#include <random>

namespace {

// Orange with a navy disc in the middle: the centre of a correct preview is navy.
const QStringList kDiscPicture = {"-size", "200x150", "xc:orange",           "-fill",
                                  "navy",  "-draw",   "circle 100,75 100,20"};
const QColor kNavy(0, 0, 128);

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 &&
           std::abs(a.blue() - b.blue()) < 48;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A picture made by ImageMagick (once per build) in the format of outName's extension; empty,
// with the reason in log, when it could not be made.
QByteArray convertPicture(const QString& outName, const QStringList& extra, QString* log) {
    const QStringList trueColour = {"-alpha", "off", "-depth", "8", "-type", "TrueColor"};
    const testsupport::BuiltFixture built = testsupport::toolFixture(
        "preview-" + outName, {QStringList{"convert"} + kDiscPicture + trueColour + extra +
                               QStringList{"{dir}/" + outName}});
    *log += built.error;
    return built.dir.isEmpty() ? QByteArray() : readAll(built.file(outName));
}

class Preview : public Results {
protected:
    Preview() : log_(world().path("preview.log")) {
        MainForm->show();
        QCoreApplication::processEvents();
    }

    TPreviewImage* image() const { return MainForm->findChild<TPreviewImage*>("Image2"); }

    // Selects exactly the rows and lets the list react as to a click.
    void select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = listView()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(listView()->model()->index(row, 0), QItemSelectionModel::Select);
        MainForm->ListView1Click();
    }

    // The texts drawn into the preview, in order.
    QStringList shownTexts() const {
        static const QString kMark = QStringLiteral("TMainForm.displayText: ");
        QStringList texts;
        for (const QString& line : log_.lines())
            if (const qsizetype at = line.indexOf(kMark); at >= 0)
                texts << line.mid(at + kMark.size());
        return texts;
    }
    bool logged(const QString& part) const {
        for (const QString& line : log_.lines())
            if (line.contains(part))
                return true;
        return false;
    }

    QColor centreOfPreview() const {
        const QImage shown = image()->grab().toImage();
        return shown.pixelColor(shown.width() / 2, shown.height() / 2);
    }
    // White pixels of the "Loading..." text written at (50, 50).
    bool showsLoading() const {
        const QImage& picture = image()->picture();
        if (picture.isNull())
            return false;
        for (int y = 50; y < std::min(picture.height(), 80); ++y)
            for (int x = 50; x < std::min(picture.width(), 150); ++x)
                if (picture.pixelColor(x, y).lightness() > 200)
                    return true;
        return false;
    }

    ScopedDebugLog log_;
};

struct PictureCase {
    const char* name;
    const char* foundName;
    const char* sourceName;
    QStringList convertOptions;
};

const PictureCase kPictureCases[] = {
    {"Jpeg", "Raw00001.JPG", "disc.jpg", {}},
    {"Tiff", "Raw00002.TIF", "disc.tif", {"-compress", "none"}},
    {"Pcx", "Raw00003.PCX", "disc.pcx", {}},
};

class PreviewPicture : public Preview, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(PreviewPicture, TheDecodedPictureFillsThePreview) {
    if (const QString tool = missingTool({"convert"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    const PictureCase& c = GetParam();
    QString log;
    const QByteArray data = convertPicture(c.sourceName, c.convertOptions, &log);
    ASSERT_FALSE(data.isEmpty()) << log.toStdString();
    TCustomFile* file = addFoundFile(c.foundName, data);

    select({0});
    EXPECT_EQ(MainForm->PreviewFile, file);
    ASSERT_FALSE(image()->picture().isNull())
        << log_.lines().filter("LoadGraphic").join('\n').toStdString();
    EXPECT_EQ(image()->picture().size(), QSize(200, 150));
    EXPECT_TRUE(near(centreOfPreview(), kNavy)) << centreOfPreview().name().toStdString();
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join('|').toStdString();
    EXPECT_FALSE(MainForm->Busy);
    EXPECT_EQ(statusPanel(0), "Ready");
}

INSTANTIATE_TEST_SUITE_P(Formats, PreviewPicture, ::testing::ValuesIn(kPictureCases),
                         [](const auto& param) { return std::string(param.param.name); });

struct MediaCase {
    const char* name;
    const char* foundName;
    const char* sourceName;
    QStringList ffmpegInput;
    QSize video;  // empty for sound only
};

const MediaCase kMediaCases[] = {
    {"Wave",
     "Raw00001.WAV",
     "tone.wav",
     {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"},
     {}},
    {"Avi",
     "Raw00001.AVI",
     "clip.avi",
     {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "0.5", "-c:v", "mjpeg"},
     {160, 120}},
};

class PreviewMedia : public Preview, public ::testing::WithParamInterface<MediaCase> {};

TEST_P(PreviewMedia, LoadsThenPlaysToStopped) {
    if (const QString tool = missingTool({"ffmpeg"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    const MediaCase& c = GetParam();
    const testsupport::BuiltFixture built = testsupport::toolFixture(
        QStringLiteral("preview-") + QString::fromLatin1(c.sourceName),
        {QStringList{"ffmpeg", "-v", "error", "-y"} + c.ffmpegInput +
         QStringList{QStringLiteral("{dir}/") + QString::fromLatin1(c.sourceName)}});
    ASSERT_TRUE(built.error.isEmpty()) << built.error.toStdString();
    addFoundFile(c.foundName, readAll(built.file(QString::fromLatin1(c.sourceName))));

    select({0});
    // Loading is asynchronous: the preview says so until the player has the file.
    EXPECT_TRUE(showsLoading());
    EXPECT_TRUE(shownTexts().isEmpty());
    EXPECT_FALSE(MainForm->Busy);
    QTRY_VERIFY_WITH_TIMEOUT(shownTexts().contains("Stopped"), 60000);
    // The player's mode once it plays, then "Stopped" at the end of the file.
    EXPECT_EQ(shownTexts(), QStringList({"Playing", "Stopped"}))
        << shownTexts().join('|').toStdString();
    EXPECT_FALSE(logged("the player cannot"));
    EXPECT_EQ(statusPanel(0), "Ready");

    // A video keeps its own size, centred in the panel.
    auto* video = MainForm->findChild<QWidget*>("MediaPlayer1Display");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->isVisible(), !c.video.isEmpty());
    if (!c.video.isEmpty()) {
        const QWidget* panel = video->parentWidget();
        EXPECT_EQ(video->geometry(), QRect(QPoint((panel->width() - c.video.width() - 1) / 2,
                                                  (panel->height() - c.video.height() - 1) / 2),
                                           c.video));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PreviewMedia, ::testing::ValuesIn(kMediaCases),
                         [](const auto& param) { return std::string(param.param.name); });

// Bytes no player takes, the same for every run.
QByteArray garbage() {
    std::mt19937 random(20261214);
    QByteArray data(8192, '\0');
    for (char& c : data)
        c = static_cast<char>(random() & 0xFF);
    return data;
}

TEST_F(Preview, AMediaFileThePlayerRejectsIsTriedAsAPicture) {
    addFoundFile("Raw00001.WAV", garbage());

    select({0});
    EXPECT_TRUE(showsLoading());
    QTRY_VERIFY_WITH_TIMEOUT(logged("the player cannot"), 60000);
    // Nothing decodes either: the preview ends empty, not on "Loading...".
    QTRY_VERIFY_WITH_TIMEOUT(image()->picture().isNull(), 60000);
    EXPECT_FALSE(MainForm->Busy);
    EXPECT_EQ(statusPanel(0), "Ready");
    EXPECT_TRUE(shownTexts().isEmpty()) << shownTexts().join('|').toStdString();
}

TEST_F(Preview, ALateRejectionLeavesTheNextFileAlone) {
    if (const QString tool = missingTool({"convert"}); !tool.isEmpty())
        GTEST_SKIP() << tool.toStdString() << " is not installed";
    QString log;
    const QByteArray jpeg = convertPicture("late.jpg", {}, &log);
    ASSERT_FALSE(jpeg.isEmpty()) << log.toStdString();
    addFoundFile("Raw00001.WAV", garbage());
    addFoundFile("Raw00002.JPG", jpeg);

    select({0});
    select({1});
    // Whatever the player would still have said about the first file stays unsaid.
    QTest::qWait(1500);
    EXPECT_FALSE(image()->picture().isNull());
    EXPECT_TRUE(near(centreOfPreview(), kNavy)) << centreOfPreview().name().toStdString();
    EXPECT_FALSE(MainForm->Busy);
}

TEST_F(Preview, TextsForCompoundDocumentsAndMissingCopies) {
    addFoundFile("Raw00001.MOF", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
    TCustomFile* missing = addFoundFile("Raw00002.JPG", std::nullopt);
    addFoundFile("Raw00003.DOC", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));

    select({0});
    ASSERT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(shownTexts().last().startsWith(
        "This file is using an OLE storage format that is used by most new file formats like "
        "recent versions of  Microsoft Word"))
        << shownTexts().last().toStdString();
    EXPECT_FALSE(image()->picture().isNull());

    // Only a carved ".MOF" gets the explanation; a copy that decodes to nothing stays empty.
    select({2});
    EXPECT_EQ(shownTexts().size(), 1);
    EXPECT_TRUE(image()->picture().isNull());

    select({1});
    EXPECT_EQ(MainForm->PreviewFile, missing);
    ASSERT_EQ(shownTexts().size(), 2);
    EXPECT_EQ(shownTexts().last(),
              "This file was not recovered due to user cancel or invalid format.");

    // The same file again and two files at once change nothing.
    select({1});
    select({0, 2});
    EXPECT_EQ(MainForm->PreviewFile, missing);
    EXPECT_EQ(shownTexts().size(), 2);
    EXPECT_FALSE(MainForm->Busy);
}

TEST_F(Preview, EndingTheSessionEmptiesThePreview) {
    addFoundFile("Raw00001.JPG", std::nullopt);
    select({0});
    EXPECT_FALSE(image()->picture().isNull());
    ASSERT_TRUE(MainForm->doneSession());
    EXPECT_EQ(MainForm->PreviewFile, nullptr);
    EXPECT_TRUE(image()->picture().isNull());
}

}  // namespace
