/*
 * Tests the dialog that paints a bitmap, looked up by id, as its background, repeated from the top
 * left over the client area. Each test installs a module that serves the built-in resources plus
 * bitmaps of its own, with a patterned picture stored as PNG under kTestBitmap. The dialog's
 * grabbed picture is then compared pixel by pixel with that pattern, or its size with the
 * bitmap's.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>

#include "wiper/app/dialogs/CBitmapDialog.h"
#include "wiper/resources/ResourceSetModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

using namespace skarvel;

// The program's splash bitmap, 495 by 325 pixels among the built-in resources as the last test
// expects; kTestBitmap is the id the fixture puts its pattern under.
constexpr int kSplashBitmap = 162;
constexpr int kTestBitmap = 900;

// Every pixel of the picture differs from its neighbours, so a shifted tile shows.
QImage patternImage(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 64 * (x / 256) + 128 * (y / 256)));
    return image;
}

QByteArray encoded(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A language library with bitmaps of its own.
class BitmapModule : public ResourceSetModule {
public:
    BitmapModule() : ResourceSetModule(builtinResources().resources()) {}
    // Ids missing from the map answer nullopt; the last test shows the dialog then falls back to
    // the built-in bitmap.
    std::optional<QByteArray> findBitmap(int id) const override {
        const auto found = bitmaps.find(id);
        return found == bitmaps.end() ? std::nullopt : std::optional(found->second);
    }
    std::map<int, QByteArray> bitmaps;
};

QImage grabbed(QWidget& widget) {
    // RGB32 so the pixel values compare directly with the tile's.
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

class BitmapDialogTest : public ::testing::Test {
protected:
    // The body runs after tile, module and handle are built, so the pattern's PNG is in the module
    // before any dialog asks for it.
    BitmapDialogTest() { module.bitmaps[kTestBitmap] = encoded(tile); }
    QImage tile = patternImage(495, 325);
    BitmapModule module;
    ScopedResourceHandle handle{module};
};

TEST_F(BitmapDialogTest, RepeatsTheBitmapFromTheTopLeftOverTheClientArea) {
    // The tile's own size, a larger area where it repeats (pixel (700, 400) must equal tile pixel
    // (205, 75)), and a smaller one that shows only its top-left part.
    const QSize areas[] = {{495, 325}, {1200, 700}, {200, 100}};
    for (const QSize& area : areas) {
        CBitmapDialog dialog(kTestBitmap, res::IDD_SPLASH, nullptr);
        dialog.setFixedSize(area);
        dialog.show();
        const QImage image = grabbed(dialog);
        ASSERT_EQ(image.size(), area);
        int mismatches = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x)
                if (image.pixel(x, y) != tile.pixel(x % 495, y % 325))
                    ++mismatches;
        EXPECT_EQ(mismatches, 0) << area.width() << "x" << area.height();
    }
}

TEST_F(BitmapDialogTest, StaticTextShowsTheBitmapWhileAnEditFieldKeepsItsBackground) {
    CBitmapDialog dialog(kTestBitmap, res::IDD_SPLASH, nullptr);
    dialog.setFixedSize(495, 325);
    auto* label = new QLabel(QStringLiteral("Wipe"), &dialog);
    label->setGeometry(20, 20, 200, 40);
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(20, 100, 200, 30);
    dialog.show();
    const QImage image = grabbed(dialog);
    // Right of the short text, inside the label.
    EXPECT_EQ(image.pixel(200, 25), tile.pixel(200, 25));
    // (200, 115) lies inside the edit field, 20..220 by 100..130, which paints its own base colour
    // over the tile.
    EXPECT_NE(image.pixel(200, 115), tile.pixel(200, 115));
    EXPECT_EQ(QColor(image.pixel(120, 115)), edit->palette().color(QPalette::Base));
}

TEST_F(BitmapDialogTest, TakesItsSizeFromTheBitmapOfTheModuleInForceFirst) {
    // The program's own splash picture, while the language library has none.
    struct Probe : CBitmapDialog {
        using CBitmapDialog::CBitmapDialog;
        // Exposes the protected size fields the dialog takes from its bitmap.
        QSize bitmapSize() const { return {m_nWidth, m_nHeight}; }
    };
    EXPECT_EQ(Probe(kSplashBitmap, res::IDD_SPLASH, nullptr).bitmapSize(), QSize(495, 325));
    module.bitmaps[kSplashBitmap] = encoded(patternImage(40, 30));
    // Once the module holds a splash bitmap, it wins over the built-in one.
    EXPECT_EQ(Probe(kSplashBitmap, res::IDD_SPLASH, nullptr).bitmapSize(), QSize(40, 30));
    // No bitmap under the id: no size and the ordinary background.
    Probe missing(4711, res::IDD_SPLASH, nullptr);
    EXPECT_EQ(missing.bitmapSize(), QSize(0, 0));
    missing.setFixedSize(100, 80);
    missing.show();
    // With no bitmap the dialog paints the palette's window colour.
    EXPECT_EQ(QColor(grabbed(missing).pixel(50, 40)), missing.palette().color(QPalette::Window));
}

}  // namespace
