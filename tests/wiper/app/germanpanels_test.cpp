/*
 * Checks that, once the German resource library is in force, the toolbar's captions, the Output
 * panel's heading row and size text, and the log viewer's title and clear button all read in
 * German. The fixture loads that library before each test and stops the test with the library's
 * own error if loading failed. Each widget is therefore built only after the German texts are
 * available.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "platform/desktop/IniProfile.h"
#include "support/GermanResourcesInForce.h"
#include "wiper/app/dialogs/CLogViewerDlg.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/frame/CTextToolBar.h"

namespace {

// The Output panel, the toolbars and the log viewer take their texts from the German library
// once it is in force.
class GermanPanels : public testing::Test {
protected:
    void SetUp() override {
        german_ = std::make_unique<GermanResourcesInForce>();
        ASSERT_TRUE(german_->loaded()) << qPrintable(german_->error());
    }

    std::unique_ptr<GermanResourcesInForce> german_;
};

TEST_F(GermanPanels, ToolbarCaptionsAndOutputRowsAreGerman) {
    CTextToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(128, 175));
    QStringList captions;
    for (const QAction* action : bar.actions())
        captions << action->text();
    EXPECT_EQ(captions, (QStringList{"Aktualisieren", "Löschen", "Überschreiben", "Ansicht",
                                     "Eine Ebene höher"}));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    COutputPanel panel;
    panel.SetFolder(dir.path());
    EXPECT_EQ(panel.list()->topLevelItem(0)->text(0), "-----Gewählter Ordner-/Dateipfad-----");
    // 2048 / 1024 = 2, printed with two decimals after the German size label.
    EXPECT_EQ(OutputSizeText(2048), "Größe :2.00 KB");
}

TEST_F(GermanPanels, LogViewerIsGerman) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::IniProfile profile(dir.filePath("skarvel.ini"));
    CLogViewerDlg viewer(QString(), nullptr, profile);
    EXPECT_EQ(viewer.windowTitle(), "Protokollanzeige");
    EXPECT_EQ(viewer.findChild<QPushButton*>("32787")->text(), "Protokoll leeren");
}

}  // namespace
