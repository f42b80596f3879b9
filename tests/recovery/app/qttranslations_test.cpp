// Qt's own buttons and dialogs follow the desktop's language: Yes, No, Yes to All and the file
// dialog's texts in German for a German desktop; English stays English.

#include "platform/qt/QtTranslations.h"

#include "support/LangRunSupport.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// Each entry names a desktop language and the texts Qt's message-box buttons and file dialog
// should show; translated is what InstallQtTranslations must return for it.
struct Desktop {
    const char* name;
    QLocale::Language language;
    bool translated;
    const char* yes;
    const char* no;
    const char* yesToAll;
    const char* lookIn;
};

const Desktop kDesktops[] = {
    {"German", QLocale::German, true, "&Ja", "&Nein", "Ja, &alle", "Suchen in:"},
    {"English", QLocale::English, false, "&Yes", "&No", "Yes to &All", "Look in:"},
};

class QtTexts : public ::testing::TestWithParam<Desktop> {
protected:
    void SetUp() override { app(); }
};

TEST_P(QtTexts, FollowTheDesktopsLanguage) {
    const Desktop& d = GetParam();
    QTranslator translator;
    // The translator is installed before the message box and the file dialog are built. For
    // English the call returns false and Qt's built-in texts stay.
    EXPECT_EQ(InstallQtTranslations(translator, QLocale(d.language)), d.translated);

    QMessageBox box(QMessageBox::Question, "?", "?",
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QString::fromUtf8(d.yes));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QString::fromUtf8(d.no));
    EXPECT_EQ(box.button(QMessageBox::YesToAll)->text(), QString::fromUtf8(d.yesToAll));

    QFileDialog files;
    // The widget-based dialog is used so that its lookInLabel child exists and can be found.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* lookIn = files.findChild<QLabel*>("lookInLabel");
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QString::fromUtf8(d.lookIn));
    if (d.translated) {
        // Only the translated case is saved, at its natural size, as the documentation picture.
        box.resize(box.sizeHint());
        EXPECT_TRUE(box.grab().save(TEMBRIX_SOURCE_DIR "/docs/qtbuttons-de.png"));
    }
}

// Each instance is named after its desktop, e.g.
// Desktops/QtTexts.FollowTheDesktopsLanguage/German.
INSTANTIATE_TEST_SUITE_P(Desktops, QtTexts, ::testing::ValuesIn(kDesktops),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
