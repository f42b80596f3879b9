// The program started in English and in German, walked as a user walks it: the main window on
// My Computer and on a volume, the progress window, the format window, the drive selection, the
// summary and certificate of a file wipe, the sector viewer and message boxes. In German none of
// them shows an English text of the program or of Qt's own buttons, and no caption is cut off. The
// walk refreshes the screenshots in docs/.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "StartedWiper.h"
#include "VolumeLooks.h"
#include "platform/desktop/FileDialog.h"
#include "support/ModalPrompts.h"
#include "wiper/app/CDeleteLog.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/app/drive/CDriveSelectDlg.h"
#include "wiper/app/drive/CFormatDlg.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/app/viewer/CQuickHexDlg.h"
#include "wiper/app/wipe/CProgressDlg.h"
#include "wiper/app/wipe/CReportDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/engine/ProgressModel.h"
#include "wiper/engine/WipeEngineLink.h"
#include "wiper/engine/report/LogTimeText.h"
#include "wiper/engine/report/ReportText.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

struct Language {
    const char* name;
    std::int32_t code;
    const char* suffix;  // of the screenshots' names
};

// Every text a window shows: its title, labels, buttons, menu entries, list rows and headers.
QStringList textsOf(QWidget& window) {
    QStringList out{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window))
            out << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window))
            out << button->text();
    for (const QAction* action : window.findChildren<QAction*>())
        out << action->text();
    for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        if (model == nullptr || !view->isVisibleTo(&window))
            continue;
        for (int column = 0; column < model->columnCount(); ++column)
            out << model->headerData(column, Qt::Horizontal).toString();
        std::function<void(const QModelIndex&)> rows = [&](const QModelIndex& parent) {
            for (int row = 0; row < model->rowCount(parent); ++row)
                for (int column = 0; column < model->columnCount(parent); ++column) {
                    const QModelIndex index = model->index(row, column, parent);
                    out << index.data().toString();
                    rows(index);
                }
        };
        rows(QModelIndex());
    }
    return out;
}

// The English texts of the program and of Qt's buttons that a German user must not meet: parts
// of longer texts, and whole texts (mnemonics ignored).
const QStringList kEnglishParts = {"My Computer",     "Removable Disk", "Delete Type",
                                   "was not wiped",   "does not exist", "Save As",
                                   "Format Complete", "click OK"};
const QStringList kEnglishWholes = {"File", "Start", "Close", "Yes", "No", "Cancel", "Save"};

void expectNoEnglish(const QStringList& texts, const char* where) {
    for (const QString& text : texts) {
        QString plain = text;
        plain.remove(QLatin1Char('&'));
        for (const QString& part : kEnglishParts)
            EXPECT_FALSE(text.contains(part)) << where << ": " << qPrintable(text);
        for (const QString& whole : kEnglishWholes)
            EXPECT_NE(plain.trimmed(), whole) << where;
    }
}

void saveShot(QWidget& window, const QString& name) {
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEMBRIX_SOURCE_DIR "/docs/") + name)) << qPrintable(name);
}

class Walk : public testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("card/DCIM")));
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("stick")));
        for (const char* file : {"card/notes", "card/DCIM/IMG_0001.JPG"}) {
            QFile f(dir_.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("1234");
        }
        platform::RemovableVolume card, stick;
        card.source = dir_.filePath("card.img").toStdString();
        card.mountPoint = dir_.filePath("card").toStdString();
        card.fileSystem = "FAT32";
        card.label = "CARD";
        stick.source = dir_.filePath("stick.img").toStdString();
        stick.mountPoint = dir_.filePath("stick").toStdString();
        stick.fileSystem = "FAT";
        volumes_ = platform::RemovableVolumes({card, stick});
        wiper_.Start(GetParam().code, QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool"));
    }

    bool german() const { return GetParam().code != kEnglishLanguage; }
    QString shot(const char* name) const {
        return QString::fromLatin1(name) + QString::fromLatin1(GetParam().suffix) + ".png";
    }

    QTemporaryDir dir_;
    platform::RemovableVolumes volumes_;
    StartedWiper wiper_;
};

TEST_P(Walk, WindowsSpeakTheLanguageAndShowWholeTexts) {
    CMainFrame& frame = *wiper_.frame;
    ASSERT_EQ(wiper_.app->HasLanguageLibrary(), german());
    frame.resize(1000, 700);
    CShellTreeCtrl& tree = frame.GetFolderTree()->m_wndTree;
    tree.SetVolumeSource([this] { return volumes_; });
    tree.Initialize();
    EXPECT_TRUE(looktest::waitForVolumes(tree));
    QCoreApplication::processEvents();

    // The main window on My Computer, then on the card with a file of no known type.
    tree.setCurrentItem(tree.FirstAncestorNode());
    frame.OnIdleUpdate();
    QCoreApplication::processEvents();
    QStringList texts = textsOf(frame);
    EXPECT_EQ(frame.MDIGetActive()->GetActiveView()->RowCount(), 2);
    tree.setCurrentItem(tree.FirstAncestorNode()->child(0));
    QCoreApplication::processEvents();
    texts << textsOf(frame);
    if (german()) {
        EXPECT_TRUE(texts.contains("Arbeitsplatz"));
        EXPECT_TRUE(texts.contains("Wechseldatenträger (" + dir_.filePath("stick") + ")"));
        EXPECT_TRUE(texts.contains("Datei"));
        expectNoEnglish(texts, "main window");
    }
    saveShot(frame, shot("wiper-main"));

    // The progress window of a free-space wipe, above the main window.
    // Its first moment, as the wipe starts it: the time and the status line are filled at once.
    struct Started : WipeEngineLink {
        std::uint64_t GetStartTime() const override { return 0; }
        CancelGate* GetWorkerGate() override { return nullptr; }
        CancelGate* GetFreeSpaceWorkerGate() override { return nullptr; }
        void CancelDelete() override {}
        void CancelWipeFreeSpace() override {}
    } wipe;
    CProgressDlg progress(&frame, true, [] { return std::uint64_t{0}; });
    progress.SetEngine(&wipe);
    progress.SetTitle(skarvel::FormatResString(res::IDS_WIPING_DRIVE, {dir_.filePath("card")}));
    ASSERT_TRUE(progress.CreateModeless());
    progress.SetByteRange(64ull << 20);
    const QString firstStatus =
        skarvel::FormatResString(res::IDS_DRIVE_WRITING_ZEROS, {dir_.filePath("card")});
    progress.SetStatusTexts(firstStatus, QString());
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.findChild<QLabel*>("1039")->text(), ElapsedText(0, 0));
    EXPECT_EQ(progress.findChild<QLabel*>("1006")->text(), firstStatus);
    for (const QLabel* label : progress.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
        }
    }
    if (german())
        expectNoEnglish(textsOf(progress), "progress");
    saveShot(progress, shot("wiper-progress"));
    progress.hide();

    // The format window with the texts a format of the card shows.
    CFormatDlg::Volume volume;
    volume.mountPoint = dir_.filePath("card");
    volume.displayName = "CARD (" + volume.mountPoint + ")";
    volume.fileSystem = "FAT32";
    volume.bytes = 64ull * 1024 * 1024;
    CFormatDlg format(&frame, volume);
    format.show();
    QCoreApplication::processEvents();
    if (german())
        expectNoEnglish(textsOf(format), "format window");
    // The format window as the automation shows it comes from the format's own test.
    format.close();

    // The drive selection: every column wide enough for its title and its texts.
    CDriveSelectDlg drives(&frame, *wiper_.app->GetProfile(), *wiper_.app);
    drives.SetVolumeSource([this] { return volumes_; });
    drives.SetMode(1);
    drives.show();
    ASSERT_TRUE(looktest::waitFor([&drives] { return !drives.Listing(); }));
    QCoreApplication::processEvents();
    auto* list = drives.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    for (int column = 0; column < list->columnCount(); ++column) {
        EXPECT_GE(list->columnWidth(column), list->header()->sectionSizeHint(column)) << column;
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
            EXPECT_GE(list->columnWidth(column),
                      list->fontMetrics().horizontalAdvance(list->topLevelItem(row)->text(column)))
                << column;
        }
    }
    // Every column in view: none pushed out of the list.
    EXPECT_LE(list->header()->length(), list->viewport()->width());
    if (german())
        expectNoEnglish(textsOf(drives), "drive selection");
    saveShot(drives, shot("wiper-drives"));
    drives.close();

    // The summary of a file wipe and its certificate, dated in the language.
    const QStringList wiped{dir_.filePath("card/DCIM/IMG_0001.JPG"), dir_.filePath("card/DCIM")};
    CSpaceReportDlg summary(
        &frame, [](const QString&) { return std::optional<std::uint64_t>(256ull << 20); });
    summary.SetReportData(dir_.filePath("card") + "/", "Zero Write", 3725, 1, &wiped);
    summary.show();
    QCoreApplication::processEvents();
    if (german())
        expectNoEnglish(textsOf(summary), "summary");
    saveShot(summary, shot("wiper-summary"));
    summary.close();
    CReportDlg certificate(&frame, false, false);
    certificate.SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(7, 12, 5)); });
    certificate.SetReportData(dir_.filePath("card") + "/", "Zero Write", 3725, 1, &wiped);
    certificate.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(certificate.report().contains(german() ? "Dienstag, 15. Dezember 2026"
                                                       : "Tuesday, December 15, 2026"))
        << qPrintable(certificate.report());
    saveShot(certificate, shot("wiper-certificate"));
    certificate.close();

    // The sector viewer of a 4 MiB card, dragged to its end: the last of its 8192 sectors.
    QFile medium(dir_.filePath("card.img"));
    ASSERT_TRUE(medium.open(QIODevice::WriteOnly) && medium.resize(4 << 20));
    medium.close();
    auto* viewer = new CQuickHexDlg(
        dir_.filePath("card"), [this](const QString&) { return dir_.filePath("card.img"); }, &frame,
        [](const QString&) { return std::optional<std::uint64_t>(8192); });
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    QCoreApplication::processEvents();
    auto* scroll = viewer->findChild<QScrollBar*>();
    ASSERT_NE(scroll, nullptr);
    scroll->setSliderPosition(scroll->maximum());
    EXPECT_EQ(viewer->CurrentSector(), 8191u);
    saveShot(*viewer, shot("wiper-quickhex"));
    viewer->close();

    // Message boxes: Qt's buttons and the save dialog, and the program's messages.
    QMessageBox box(QMessageBox::Question, frame.windowTitle(),
                    skarvel::FormatResString(res::IDS_FREE_SPACE_INCOMPLETE,
                                             {dir_.filePath("card"), QString("1"), QString("2")}),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Save);
    QFileDialog save;
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    if (german()) {
        expectNoEnglish(textsOf(box), "message box");
        expectNoEnglish(
            {save.windowTitle(), skarvel::FormatResString(res::IDS_LOG_NOT_YET, {QString("x.log")}),
             skarvel::LoadResString(res::IDS_DELETE_TYPE_LABEL)},
            "messages");
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    }
}

// Dates, numbers, file type names and key names are the chosen language's, whatever the
// desktop's own: in the list and the Output panel, on the certificate, in the log, in the menus
// and in the sizes of the volumes.
TEST_P(Walk, DatesNumbersTypesAndKeysFollowTheLanguage) {
    struct Expected {
        const char* logLine;
        const char* certificateDate;
        const char* listDate;
        const char* modifiedRow;
        const char* typeRow;
        const char* sizeRow;
        const char* volumeSize;
        const char* deleteKey;
    };
    const Expected expected =
        german() ? Expected{"Protokoll begonnen am 15. Dezember 2026, 07:12:05",
                            "Dienstag, 15. Dezember 2026 07:12",
                            "15.12.26 07:12",
                            "Zuletzt geändert : Dienstag, 15. Dezember 2026 07:12:05",
                            "Typ :Einfaches Textdokument",
                            "Größe :1,50 KB",
                            "256,0 MB",
                            "\tStrg+D"}
                 : Expected{"Starting log at December 15, 2026, 07:12:05",
                            "Tuesday, December 15, 2026 07:12",
                            "12/15/26 7:12 AM",
                            "Last Modified : Tuesday, December 15, 2026 07:12:05",
                            "Type :plain text document",
                            "Size :1.50 KB",
                            "256.0 MB",
                            "\tCtrl+D"};
    const QDateTime when(QDate(2026, 12, 15), QTime(7, 12, 5));

    EXPECT_EQ(skarvel::FormatResString(res::IDS_LOG_START, {LogTimeText(when)}).trimmed(),
              QString::fromUtf8(expected.logLine));
    ReportData report;
    report.target = "E:/";
    report.method = "Zero Write";
    EXPECT_TRUE(BuildReportText(report, true, when).contains(expected.certificateDate))
        << qPrintable(BuildReportText(report, true, when));
    EXPECT_EQ(VolumeSizeText(256ull << 20), expected.volumeSize);
    // The save dialog of Choose Log File names its files in the language.
    QString filter;
    {
        const platform::ScopedFileDialogHandler dialog(
            [&](const platform::FileDialogRequest& request) {
                filter = request.filter;
                return std::optional<QString>();
            });
        CDeleteLog(*wiper_.app->GetProfile()).ChooseFile(nullptr);
    }
    EXPECT_EQ(filter, german() ? "Protokolldateien (*.log)|*.log" : "Log files(*.log)|*.log");
    const QStringList deleteEntries = [&] {
        QStringList texts;
        for (QAction* action : wiper_.frame->CommandActions(res::ID_DELETE))
            texts << action->text();
        return texts;
    }();
    EXPECT_TRUE(deleteEntries.filter(QString::fromUtf8(expected.deleteKey)).size() == 1)
        << qPrintable(deleteEntries.join(" | "));

    // A text file of the card with a known time, chosen in the list.
    const QString notes = dir_.filePath("card/notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(1536, 'n')), 1536);
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    CShellTreeCtrl& tree = wiper_.frame->GetFolderTree()->m_wndTree;
    tree.SetVolumeSource([this] { return volumes_; });
    tree.Initialize();
    EXPECT_TRUE(looktest::waitForVolumes(tree));
    tree.setCurrentItem(tree.FirstAncestorNode()->child(0));
    QCoreApplication::processEvents();
    CDorvaneView& view = *wiper_.frame->MDIGetActive()->GetActiveView();
    int row = -1;
    for (int r = 0; r < view.RowCount(); ++r)
        if (view.Item(r).name == "notes.txt")
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(view.Item(row).modifiedText, QString::fromUtf8(expected.listDate));
    view.OnItemClick(row);
    QStringList output;
    QTreeWidget* panel = wiper_.frame->GetOutputPanel()->list();
    for (int r = 0; r < panel->topLevelItemCount(); ++r)
        output << panel->topLevelItem(r)->text(0);
    for (const char* line : {expected.modifiedRow, expected.typeRow, expected.sizeRow})
        EXPECT_TRUE(output.contains(QString::fromUtf8(line)))
            << line << " in " << qPrintable(output.join(" | "));
}

INSTANTIATE_TEST_SUITE_P(Languages, Walk,
                         testing::Values(Language{"English", kEnglishLanguage, ""},
                                         Language{"German", 3000, "-de"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
