// Shows a decoded TIFF and PCX picture side by side in labels and saves the window's image to
// the build folder (decoders.png), for a look by eye.

#include "pictures/PCX.h"
#include "pictures/ReadTiff.h"
#include "support/DecoderTestSupport.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

using namespace decoders_test;

// Builds the TIFF and PCX files with ImageMagick's convert, decodes both with the program's
// readers, shows them enlarged with captions in one window, and saves its image for a look by eye.
TEST(DecodersScreenshot, TiffAndPcxInLabels) {
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    // QApplication keeps a reference to argc, so it is a variable that outlives the constructor
    // call rather than a literal.
    int argc = 1;
    char name[] = "decoders_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // Both files come from convert's built-in rose picture; the TIFF is written uncompressed.
    const testsupport::BuiltFixture made = testsupport::toolFixture(
        QStringLiteral("rose"), {{"convert", "rose:", "-compress", "none", "{dir}/rose.tif"},
                                 {"convert", "rose:", "{dir}/rose.pcx"}});
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    QFile tifFile(made.file("rose.tif")), pcxFile(made.file("rose.pcx"));
    ASSERT_TRUE(tifFile.open(QIODevice::ReadOnly));
    ASSERT_TRUE(pcxFile.open(QIODevice::ReadOnly));
    PromptRecorder prompts;
    const QImage fromTiff = ReadTiff(tifFile).image;
    const QImage fromPcx = LoadPCX(pcxFile).image;
    ASSERT_FALSE(fromTiff.isNull());
    ASSERT_FALSE(fromPcx.isNull());

    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    for (const auto& [caption, image] : {std::pair{"TIFF", fromTiff}, std::pair{"PCX", fromPcx}}) {
        auto* column = new QVBoxLayout;
        auto* picture = new QLabel;
        // Shown three times larger so that single pixels can be told apart in the saved image.
        picture->setPixmap(QPixmap::fromImage(image.scaled(image.size() * 3)));
        column->addWidget(picture);
        column->addWidget(new QLabel(QString::fromLatin1(caption)));
        layout->addLayout(column);
    }
    window.adjustSize();
    // grab() paints the widget into a pixmap without the window ever being shown on screen.
    const QImage shot = window.grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral(TEMBRIX_BINARY_DIR "/decoders.png")));
}
