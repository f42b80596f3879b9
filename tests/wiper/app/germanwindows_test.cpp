#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <memory>
#include <type_traits>

#include "wiper/app/CMethodConfirmDlg.h"
#include "wiper/app/CProgressDlg.h"
#include "wiper/resources/LanguageLibrary.h"

namespace {

// The windows take every text from the German library once it is in force, and go back to
// English when it is gone.
class GermanWindows : public testing::Test {
protected:
    void SetUp() override {
        QString error;
        library_ = skarvel::LanguageLibrary::Load(QStringLiteral(SKARVEL_GERMAN_LIBRARY), &error);
        ASSERT_TRUE(library_) << qPrintable(error);
        skarvel::setResourceHandle(&library_->module());
    }
    void TearDown() override { library_.reset(); }

    std::unique_ptr<skarvel::LanguageLibrary> library_;
};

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

    library_.reset();
    CMethodConfirmDlg english;
    EXPECT_EQ(english.windowTitle(), "Deletion Method Confirmation");
}

TEST_F(GermanWindows, ProgressShowsGermanTexts) {
    CProgressDlg dialog(nullptr, false, [] { return std::uint64_t{0}; });
    ASSERT_TRUE(dialog.CreateModeless());
    EXPECT_EQ(dialog.findChild<QPushButton*>("2")->text(), "Abbrechen");
    EXPECT_TRUE(textsOf<QLabel>(dialog).contains("Verstrichene Zeit"));
}

}  // namespace
