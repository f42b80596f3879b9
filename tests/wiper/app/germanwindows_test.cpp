/*
 * Checks that the wipe confirmation dialog, the progress dialog and the wipe method table take
 * their texts from the German resources while a GermanResourcesInForce object lives. The fixture
 * creates that object before each test and stops the test when loading fails. textsOf gathers the
 * captions of one widget kind from anywhere in a window, so the checks need not know the layout.
 * Releasing the holder partway through a test shows that a dialog built afterwards falls back to
 * English.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <type_traits>

#include "support/GermanResourcesInForce.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CProgressDlg.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/methods/WipeMethodTable.h"

namespace {

// The windows take every text from the German library once it is in force, and go back to
// English when it is gone.
class GermanWindows : public testing::Test {
protected:
    void SetUp() override {
        german_ = std::make_unique<GermanResourcesInForce>();
        // ASSERT rather than EXPECT, so a library that failed to load ends the test with its error
        // text instead of producing a wave of failed German comparisons.
        ASSERT_TRUE(german_->loaded()) << qPrintable(german_->error());
    }

    // Held by pointer so a test can reset it and take German out of force before the fixture
    // itself ends.
    std::unique_ptr<GermanResourcesInForce> german_;
};

// findChildren searches recursively, so nested widgets count too. QGroupBox keeps its caption in
// title() rather than text(), and if constexpr picks the member at compile time, so the text()
// branch is never instantiated for group boxes.
template <typename T>
QStringList textsOf(const QWidget& window) {
    QStringList out;
    for (const T* widget : window.findChildren<T*>()) {
        if constexpr (std::is_same_v<T, QGroupBox>)
            out << widget->title();
        else
            out << widget->text();
    }
    return out;
}

TEST_F(GermanWindows, ConfirmationShowsGermanTexts) {
    CMethodConfirmDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), "Bestätigung der Löschmethode");
    EXPECT_EQ(textsOf<QGroupBox>(dialog), QStringList{"Zieldateien und -ordner"});
    EXPECT_TRUE(textsOf<QLabel>(dialog).contains("Möchten Sie damit wirklich fortfahren?"));
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "Abbrechen");

    // The first dialog has already read its texts, so only a dialog built after the holder is
    // destroyed can show the English title.
    german_.reset();
    CMethodConfirmDlg english;
    EXPECT_EQ(english.windowTitle(), "Deletion Method Confirmation");
}

TEST_F(GermanWindows, ProgressShowsGermanTexts) {
    CProgressDlg dialog(nullptr, false, [] { return std::uint64_t{0}; });
    // The dialog's children are searched only after CreateModeless reports success.
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "Abbrechen");
    EXPECT_TRUE(textsOf<QLabel>(dialog).contains("Verstrichene Zeit"));
}

// The confirmation as a German user meets it, saved to the build folder for a look by eye:
// umlauts, the method name from the library, texts that fit.
TEST_F(GermanWindows, ConfirmationScreenshot) {
    const auto methods = CreateWipeMethods();
    // Index 2 is the third entry of the table; a German name here shows that the method table also
    // reads the library in force.
    EXPECT_EQ(methods[2]->GetName(), "Nullschreiben");
    const QStringList paths = {QStringLiteral("/media/karte/DCIM/100ABCDE/IMG_0001.JPG"),
                               QStringLiteral("/media/karte/Briefe/Übergabe an die Bank.odt"),
                               QStringLiteral("/media/karte/Briefe")};
    CMethodConfirmDlg confirm;
    // 9 * 1024 * 1024 = 9437184 is the size passed in. The path list is declared before the
    // dialog, so it outlives the dialog that holds its address.
    confirm.SetConfirmData(*methods[2], 9 * 1024 * 1024, &paths);
    confirm.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&confirm));
    // Waiting for exposure and then flushing pending events lets the layout settle before grab()
    // paints the window.
    QCoreApplication::processEvents();
    const QImage image = confirm.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEMBRIX_BINARY_DIR "/wiper-confirm-de.png")));
    EXPECT_TRUE(textsOf<QLabel>(confirm).contains("Nullschreiben"));
}

}  // namespace
