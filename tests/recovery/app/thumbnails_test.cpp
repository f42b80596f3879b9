// The thumbnail view over copies that give no picture: damaged and compressed TIFF files, whose
// reader has a message for the user, and a JPEG file of thousands of scans. The fixture's prompt
// hook runs a nested event loop as a real box does, so a box opened while the list paints would
// paint the list again from inside its paint here too.

#include "recovery/app/viewer.h"
#include "recovery/engine/CustomFile.h"
#include "support/ResultsFixture.h"
#include "support/ScanBombJpeg.h"

#include <QCoreApplication>
#include <QListView>
#include <utility>

namespace {

// A 4 x 2 RGB TIFF, little-endian: the directory at 8, the pixels behind it.
QByteArray rgbTiff(std::uint16_t compression) {
    QByteArray b;
    auto put = [&b](std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i)
            b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const std::uint32_t fields[][3] = {{256, 3, 4},           {257, 3, 2}, {258, 3, 8},
                                       {259, 3, compression}, {262, 3, 2}, {273, 4, 0},
                                       {277, 3, 3},           {278, 3, 2}, {279, 4, 24}};
    const std::uint32_t pixels = 8 + 2 + 12 * std::size(fields) + 4;
    b.append("II", 2);
    put(42, 2);
    put(8, 4);
    put(std::size(fields), 2);
    for (const auto& f : fields) {
        put(f[0], 2);
        put(f[1], 2);
        put(1, 4);
        const std::uint32_t value = f[0] == 273 ? pixels : f[2];
        put(value, f[1] == 3 ? 2 : 4);
        if (f[1] == 3)
            put(0, 2);
    }
    put(0, 4);
    for (int i = 0; i < 24; ++i)
        b.append(static_cast<char>(i * 10));
    return b;
}

class Thumbnails : public Results {
protected:
    Thumbnails() {
        MainForm->show();
        QCoreApplication::processEvents();
    }
};

TEST_F(Thumbnails, CopiesWithoutPictureShowTheIconAndEachMessageOnce) {
    struct Case {
        const char* name;
        QByteArray data;
        const char* message;  // nullptr: none
    };
    const Case cases[] = {
        {"Raw00001.TIF", rgbTiff(5), "Cant read compressed RGB Full Color Image"},
        {"Raw00002.TIF", rgbTiff(1).left(130), "Error reading image data"},
        {"Raw00003.TIF", QByteArray("GIF89a") + QByteArray(200, '\x07'), "Not a valid TIFF file!"},
        {"Raw00004.TIF", rgbTiff(1), nullptr},
        {"Raw00005.JPG", testsupport::scanBombJpeg(20000), nullptr},
        {"Raw00006.TIF", rgbTiff(32773), "Cant read compressed RGB Full Color Image"},
    };
    std::vector<std::pair<QString, QString>> expected;
    for (const Case& c : cases) {
        addFoundFile(c.name, c.data);
        if (c.message != nullptr)
            expected.emplace_back(c.name, c.message);
    }

    MainForm->MenuViewThumbnailsClick();
    // Painted again and again (a box over the list, scrolling): each file is decoded once.
    for (int i = 0; i < 3; ++i) {
        MainForm->grab();
        listView()->viewport()->repaint();
        QCoreApplication::processEvents();
    }

    std::vector<std::pair<QString, QString>> shown;
    for (const platform::PromptRequest& r : prompts)
        shown.emplace_back(r.caption, r.text);
    EXPECT_EQ(shown, expected);

    ASSERT_EQ(MainForm->Thumbnails->count(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        std::size_t at = 0;
        while (at < MainForm->Thumbnails->count() &&
               MainForm->Thumbnails->entry(at).file() != MainForm->FoundFiles[i].get())
            ++at;
        ASSERT_LT(at, MainForm->Thumbnails->count());
        const QImage& thumb = MainForm->Thumbnails->entry(at).bitmap();
        const QImage icon = MakeThumbnail(nullptr, cases[i].name, thumb.width(), thumb.height());
        EXPECT_EQ(thumb == icon, std::string(cases[i].name) != "Raw00004.TIF");
    }

    // The JPEG file previews as nothing, without a message.
    prompts.clear();
    listView()->selectionModel()->select(listView()->model()->index(4, 0),
                                         QItemSelectionModel::ClearAndSelect);
    MainForm->ListView1Click();
    QCoreApplication::processEvents();
    EXPECT_EQ(MainForm->PreviewFile, MainForm->FoundFiles[4].get());
    EXPECT_TRUE(prompts.empty());
    EXPECT_FALSE(MainForm->Busy);
}

// Clicking a damaged TIFF shows its message once the preview is done, named by the file.
TEST_F(Thumbnails, PreviewOfADamagedTiffShowsItsMessageAfterwards) {
    addFoundFile("Raw00001.TIF", rgbTiff(5));
    listView()->selectionModel()->select(listView()->model()->index(0, 0),
                                         QItemSelectionModel::ClearAndSelect);
    MainForm->ListView1Click();
    QCoreApplication::processEvents();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].caption, "Raw00001.TIF");
    EXPECT_EQ(prompts[0].text, "Cant read compressed RGB Full Color Image");
    EXPECT_FALSE(MainForm->Busy);
}

}  // namespace
