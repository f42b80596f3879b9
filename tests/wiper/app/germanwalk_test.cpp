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
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <set>

#include <fcntl.h>
#include <unistd.h>

#include "StartedWiper.h"
#include "VolumeLooks.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/IniProfile.h"
#include "platform/devices/LockFact.h"
#include "platform/devices/MediumUse.h"
#include "platform/devices/VolumeLock.h"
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
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/ProgressModel.h"
#include "wiper/engine/WipeEngineLink.h"
#include "wiper/engine/fat/FatConsistency.h"
#include "wiper/engine/fat/FatScrubber.h"
#include "wiper/engine/fat/FatVolumeAccess.h"
#include "wiper/engine/files/FileWiper.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/ntfs/MftScrubber.h"
#include "wiper/engine/passes/FillWipeFile.h"
#include "wiper/engine/report/LogTimeText.h"
#include "wiper/engine/report/ReportText.h"
#include "wiper/engine/volumes/MediumUseText.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// A language the tests run in. The name labels the instantiated tests. The code is what
// StartedWiper::Start receives and what german() compares with kEnglishLanguage. The suffix is
// added to screenshot names: empty for English, -de for German.
struct Language {
    const char* name;
    std::int32_t code;
    const char* suffix;  // of the screenshots' names
};

// Every text a window shows: its title, labels, buttons, menu entries, list rows and headers.
QStringList textsOf(QWidget& window) {
    // The window's own title comes first. Labels and buttons count only when visible relative to
    // the window, so hidden parts of a dialog do not fail the check.
    QStringList out{window.windowTitle()};
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->isVisibleTo(&window))
            out << label->text();
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->isVisibleTo(&window))
            out << button->text();
    // Actions are taken whether shown or not, so entries of menus that are not open are checked as
    // well.
    for (const QAction* action : window.findChildren<QAction*>())
        out << action->text();
    for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        // Views without a model, or hidden within the window, are skipped. For the rest, every
        // horizontal header and every cell is collected.
        if (model == nullptr || !view->isVisibleTo(&window))
            continue;
        for (int column = 0; column < model->columnCount(); ++column)
            out << model->headerData(column, Qt::Horizontal).toString();
        // A std::function rather than a plain lambda, because the walk calls itself for the
        // children of each index; that is how a tree model gives the rows below its top level.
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
const QStringList kEnglishParts = {
    "My Computer",  "Removable Disk",  "Delete Type",    "was not wiped", "does not exist",
    "Save As",      "Format Complete", "click OK",       "Rich Text",     "Was overwritten",
    "opened it",    "reports it open", "may still",      "It is kept",    "further name",
    "renamed it",   " File",           "is in use",      "is mounted",    "(process",
    "Nothing was",  "could not all",   "cannot be read", "boot sector",   "were overwritten",
    "left mounted", "left as it is",   "mounted again",  "unmounted",     "is served by",
    "could not be", "did not",         "no more data",   "not installed", "is locked",
    "in use by",    "Access is",       "is damaged",     "swap",          "held by"};
// Matched against a whole text after mnemonic ampersands are removed and the ends trimmed. So
// "&Yes" counts as Yes, while a longer text that merely contains one of these words does not.
const QStringList kEnglishWholes = {"File", "Start", "Close", "Yes", "No", "Cancel", "Save"};

// Parts are looked for in the text as shown. Wholes are compared with the text stripped of '&' and
// trimmed. Each finding fails with the place and the text, and every text is checked rather than
// stopping at the first finding.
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

// Grabs the window as drawn and writes it by name under docs/ in the source tree, so each run of
// the walk replaces the screenshots there. An empty grab fails and skips the save.
void saveShot(QWidget& window, const QString& name) {
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEMBRIX_SOURCE_DIR "/docs/") + name)) << qPrintable(name);
}

class Walk : public testing::TestWithParam<Language> {
protected:
    // The card folder gets a DCIM folder and two 4-byte files; the stick folder stays empty. Both
    // become removable volumes whose sources are image paths in the same temporary folder. The
    // tests hand this list to each volume view in place of the system's.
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
        // The program is started in the parameter's language before any window is looked at.
        wiper_.Start(GetParam().code, QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool"));
    }

    // Any language code other than English counts as German here.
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
    // The language library is loaded exactly when the German code was given.
    ASSERT_EQ(wiper_.app->HasLanguageLibrary(), german());
    frame.resize(1000, 700);
    CShellTreeCtrl& tree = frame.GetFolderTree()->m_wndTree;
    // The tree lists the fixture's two volumes, not the machine's, and the wait lets that listing
    // finish before items are chosen.
    tree.SetVolumeSource([this] { return volumes_; });
    tree.Initialize();
    EXPECT_TRUE(looktest::waitForVolumes(tree));
    QCoreApplication::processEvents();

    // The main window on My Computer, then on the card with a file of no known type.
    tree.setCurrentItem(tree.FirstAncestorNode());
    frame.OnIdleUpdate();
    QCoreApplication::processEvents();
    QStringList texts = textsOf(frame);
    // On the top node, the view lists the two volumes, card and stick.
    EXPECT_EQ(frame.MDIGetActive()->GetActiveView()->RowCount(), 2);
    // The card is listed with its notes file and DCIM folder. Notes has no extension, which is why
    // the German list must name its type Datei.
    tree.setCurrentItem(tree.FirstAncestorNode()->child(0));
    QCoreApplication::processEvents();
    texts << textsOf(frame);
    if (german()) {
        EXPECT_TRUE(texts.contains("Arbeitsplatz"));
        // The stick has no label, so it is expected under the removable-disk name followed by its
        // mount point in parentheses.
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
    // A byte range of 64 << 20 = 67108864 bytes.
    progress.SetByteRange(64ull << 20);
    const QString firstStatus =
        skarvel::FormatResString(res::IDS_DRIVE_WRITING_ZEROS, {dir_.filePath("card")});
    progress.SetStatusTexts(firstStatus, QString());
    QCoreApplication::processEvents();
    // Both labels are found by object name and must hold their texts after a single round of
    // events.
    EXPECT_EQ(progress.findChild<QLabel*>("1039")->text(), ElapsedText(0, 0));
    EXPECT_EQ(progress.findChild<QLabel*>("1006")->text(), firstStatus);
    // A visible, non-wrapping label narrower than its size hint would cut its caption. Wrapping
    // labels are left out, since their width need not fit their text on one line.
    for (const QLabel* label : progress.findChildren<QLabel*>()) {
        if (label->isVisible() && !label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << qPrintable(label->text());
        }
    }
    if (german())
        expectNoEnglish(textsOf(progress), "progress");
    saveShot(progress, shot("wiper-progress"));
    // Hidden before the next windows open over the same frame.
    progress.hide();

    // The format window with the texts a format of the card shows.
    CFormatDlg::Volume volume;
    // A 64 MiB FAT32 volume, shown as its label with the mount point in parentheses.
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
    // Like the tree, the selection lists the fixture's volumes. The wait ends once Listing()
    // returns false, so the checks see the finished list.
    drives.SetVolumeSource([this] { return volumes_; });
    drives.SetMode(1);
    drives.show();
    ASSERT_TRUE(looktest::waitFor([&drives] { return !drives.Listing(); }));
    QCoreApplication::processEvents();
    auto* list = drives.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    for (int column = 0; column < list->columnCount(); ++column) {
        // A column narrower than its header's size hint, or than the pixel width of any of its
        // texts, would cut a caption. Each failure names the column.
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
    // The summary's free-space lookup answers 256 MiB for any path.
    CSpaceReportDlg summary(
        &frame, [](const QString&) { return std::optional<std::uint64_t>(256ull << 20); });
    // The method's name as the engine gives it: from the string table.
    const QString zeroWrite = skarvel::LoadResString(res::IDS_ZERO_WRITE);
    summary.SetReportData(dir_.filePath("card") + "/", zeroWrite, 3725, 1, &wiped);
    summary.show();
    QCoreApplication::processEvents();
    if (german())
        expectNoEnglish(textsOf(summary), "summary");
    saveShot(summary, shot("wiper-summary"));
    summary.close();
    CReportDlg certificate(&frame, false, false);
    // A fixed clock makes the certificate's date the same on every run, so its long form with the
    // weekday can be compared in each language.
    certificate.SetClock([] { return QDateTime(QDate(2026, 12, 15), QTime(7, 12, 5)); });
    certificate.SetReportData(dir_.filePath("card") + "/", zeroWrite, 3725, 1, &wiped);
    certificate.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(certificate.report().contains(german() ? "Dienstag, 15. Dezember 2026"
                                                       : "Tuesday, December 15, 2026"))
        << qPrintable(certificate.report());
    saveShot(certificate, shot("wiper-certificate"));
    // Save Report: the save dialog names the files it saves in the language.
    QStringList saveFilters;
    // click() below opens the save dialog modally and does not return until it closes. This
    // zero-time timer fires inside that dialog's event loop, reads its filters and rejects it, so
    // the click returns without anything being saved.
    QTimer::singleShot(0, [&saveFilters] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            saveFilters = dialog->nameFilters();
            dialog->reject();
        }
    });
    certificate.findChild<QPushButton*>("3")->click();
    // Exactly one filter: the RTF type, named in the chosen language.
    ASSERT_EQ(saveFilters.size(), 1);
    EXPECT_EQ(saveFilters[0], german() ? "RTF-Dokumente (*.rtf)" : "Rich Text files (*.rtf)");
    if (german())
        expectNoEnglish(saveFilters, "save dialog of the certificate");
    certificate.close();

    // The sector viewer of a 4 MiB card, dragged to its end: the last of its 8192 sectors.
    QFile medium(dir_.filePath("card.img"));
    ASSERT_TRUE(medium.open(QIODevice::WriteOnly) && medium.resize(4 << 20));
    medium.close();
    // The viewer maps the card's folder to its image file through the second argument and takes
    // its sector count from the last.
    auto* viewer = new CQuickHexDlg(
        dir_.filePath("card"), [this](const QString&) { return dir_.filePath("card.img"); }, &frame,
        [](const QString&) { return std::optional<std::uint64_t>(8192); });
    // Made on the heap and deleted on close, so close() below also frees it.
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
    QCoreApplication::processEvents();
    auto* scroll = viewer->findChild<QScrollBar*>();
    ASSERT_NE(scroll, nullptr);
    // Dragged to the end, the viewer is on sector 8191, the last of 8192 sectors counted from 0.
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
    // The non-native dialog is Qt's own widget, so its title is Qt's text and can be checked here.
    save.setOption(QFileDialog::DontUseNativeDialog);
    save.setAcceptMode(QFileDialog::AcceptSave);
    if (german()) {
        expectNoEnglish(textsOf(box), "message box");
        expectNoEnglish(
            {save.windowTitle(), skarvel::FormatResString(res::IDS_LOG_NOT_YET, {QString("x.log")}),
             skarvel::LoadResString(res::IDS_DELETE_TYPE_LABEL)},
            "messages");
        // The German Yes button keeps its mnemonic.
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    }
}

// Dates, numbers, file type names and key names are the chosen language's, whatever the
// desktop's own: in the list and the Output panel, on the certificate, in the log, in the menus
// and in the sizes of the volumes.
TEST_P(Walk, DatesNumbersTypesAndKeysFollowTheLanguage) {
    // One expected string per check. Both languages fill the same fields, so each check below
    // reads a field instead of branching.
    struct Expected {
        const char* logLine;
        const char* certificateDate;
        const char* listDate;
        const char* modifiedRow;
        const char* typeRow;
        const char* unknownType;  // of a file whose extension the desktop does not know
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
                            "QZX-Datei",
                            "Größe :1,50 KB",
                            "256,0 MB",
                            "\tStrg+D"}
                 : Expected{"Starting log at December 15, 2026, 07:12:05",
                            "Tuesday, December 15, 2026 07:12",
                            "12/15/26 7:12 AM",
                            "Last Modified : Tuesday, December 15, 2026 07:12:05",
                            "Type :plain text document",
                            "QZX File",
                            "Size :1.50 KB",
                            "256.0 MB",
                            "\tCtrl+D"};
    const QDateTime when(QDate(2026, 12, 15), QTime(7, 12, 5));

    // Only whitespace at either end of the formatted log line is ignored.
    EXPECT_EQ(skarvel::FormatResString(res::IDS_LOG_START, {LogTimeText(when)}).trimmed(),
              QString::fromUtf8(expected.logLine));
    // A report with only target and method set is enough to carry the certificate's date line.
    ReportData report;
    report.target = "E:/";
    report.method = "Zero Write";
    EXPECT_TRUE(BuildReportText(report, true, when).contains(expected.certificateDate))
        << qPrintable(BuildReportText(report, true, when));
    // 256 << 20 bytes is 256 MiB, shown with one decimal: 256,0 in German and 256.0 in English.
    EXPECT_EQ(VolumeSizeText(256ull << 20), expected.volumeSize);
    // The save dialog of Choose Log File names its files in the language.
    QString filter;
    {
        // Answers every file dialog opened inside this block: it records the request's filter and
        // returns no path, so no file is chosen.
        const platform::ScopedFileDialogHandler dialog(
            [&](const platform::FileDialogRequest& request) {
                filter = request.filter;
                return std::optional<QString>();
            });
        CDeleteLog(*wiper_.app->GetProfile()).ChooseFile(nullptr);
    }
    // A filter is a description, a bar, then the pattern.
    EXPECT_EQ(filter, german() ? "Protokolldateien (*.log)|*.log" : "Log files(*.log)|*.log");
    // The entries of the Delete command in menus and toolbars, gathered once by an immediately
    // called lambda.
    const QStringList deleteEntries = [&] {
        QStringList texts;
        for (QAction* action : wiper_.frame->CommandActions(res::ID_DELETE))
            texts << action->text();
        return texts;
    }();
    // Exactly one of them carries the shortcut after a tab: Strg+D in German, Ctrl+D in English.
    EXPECT_TRUE(deleteEntries.filter(QString::fromUtf8(expected.deleteKey)).size() == 1)
        << qPrintable(deleteEntries.join(" | "));

    // A text file of the card with a known time, chosen in the list.
    const QString notes = dir_.filePath("card/notes.txt");
    QFile file(notes);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1536 / 1024 = 1.5, which the panel shows as 1,50 KB in German and 1.50 KB in English.
    ASSERT_EQ(file.write(QByteArray(1536, 'n')), 1536);
    // Flushed before the time is set, so no buffered bytes written afterwards can change the
    // modification time again.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
    file.close();
    // This test sets up the tree itself with the fixture's volumes, since the walk above belongs
    // to another test.
    CShellTreeCtrl& tree = wiper_.frame->GetFolderTree()->m_wndTree;
    tree.SetVolumeSource([this] { return volumes_; });
    tree.Initialize();
    EXPECT_TRUE(looktest::waitForVolumes(tree));
    tree.setCurrentItem(tree.FirstAncestorNode()->child(0));
    QCoreApplication::processEvents();
    CDorvaneView& view = *wiper_.frame->MDIGetActive()->GetActiveView();
    int row = -1;
    // A missing file leaves row at -1 and stops the test at the assertion below.
    for (int r = 0; r < view.RowCount(); ++r)
        if (view.Item(r).name == "notes.txt")
            row = r;
    ASSERT_GE(row, 0);
    EXPECT_EQ(view.Item(row).modifiedText, QString::fromUtf8(expected.listDate));
    // Clicking the row fills the Output panel, whose rows are then read as text from column 0.
    view.OnItemClick(row);
    QStringList output;
    QTreeWidget* panel = wiper_.frame->GetOutputPanel()->list();
    for (int r = 0; r < panel->topLevelItemCount(); ++r)
        output << panel->topLevelItem(r)->text(0);
    // Each of the three expected lines must be one whole row of the panel.
    for (const char* line : {expected.modifiedRow, expected.typeRow, expected.sizeRow})
        EXPECT_TRUE(output.contains(QString::fromUtf8(line)))
            << line << " in " << qPrintable(output.join(" | "));

    // A file of a type the desktop does not know: the same name in the list and the panel.
    ASSERT_TRUE(QFile(dir_.filePath("card/dump.qzx")).open(QIODevice::WriteOnly));
    // Going to the top node and back makes the card be listed again, now with the new file.
    tree.setCurrentItem(tree.FirstAncestorNode());
    QCoreApplication::processEvents();
    tree.setCurrentItem(tree.FirstAncestorNode()->child(0));
    QCoreApplication::processEvents();
    // The active view is taken again after the relisting instead of reusing the one from above.
    CDorvaneView& relisted = *wiper_.frame->MDIGetActive()->GetActiveView();
    int dump = -1;
    for (int r = 0; r < relisted.RowCount(); ++r)
        if (relisted.Item(r).name == "dump.qzx")
            dump = r;
    ASSERT_GE(dump, 0);
    EXPECT_EQ(relisted.Item(dump).typeText, QString::fromUtf8(expected.unknownType));
    relisted.OnItemClick(dump);
    output.clear();
    for (int r = 0; r < panel->topLevelItemCount(); ++r)
        output << panel->topLevelItem(r)->text(0);
    // The panel's type row is the IDS_OUTPUT_TYPE text filled with the same type name the list
    // shows.
    EXPECT_TRUE(output.contains(
        skarvel::FormatResString(res::IDS_OUTPUT_TYPE, {QString::fromUtf8(expected.unknownType)})))
        << qPrintable(output.join(" | "));
}

// What another program does to a file being wiped, for the reasons the user then reads.
enum class Other {
    HoldsIt,
    OpensItDuring,
    HoldsItUnnamed,
    OpensItUnnamedDuring,
    OpensEachRound,
    MountedOverIt,
    AddsAName,
    RenamesIt
};

// A case with the words expected in the message for each language; only that part of the message
// is compared.
struct KeptCase {
    const char* name;
    Other other;
    const char* english;
    const char* german;
};

void PrintTo(const KeptCase& c, std::ostream* os) {
    *os << c.name;
}

// The checkpoint before every block: from its second call on (the first is before the file) it
// does what the other program does while the file is overwritten.
class OtherProgram : public WipeGate {
public:
    // The path is kept in the file system's encoding for the POSIX calls below.
    OtherProgram(Other other, QString path) : other_(other), path_(QFile::encodeName(path)) {}
    bool ContinueWipe() override {
        // calls_ counts every call; the first, made before the file, changes nothing.
        if (++calls_ < 2)
            return true;
        // Opening happens on every call from the second on. Linking and renaming happen only on
        // the second call, so each is done once.
        if (other_ == Other::OpensEachRound) {
            // Breaks the lease on the file without waiting for it.
            ::close(::open(path_.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        } else if (other_ == Other::AddsAName && calls_ == 2) {
            // A hard link gives the file a second name beside it.
            EXPECT_EQ(::link(path_.constData(), (path_ + "-other").constData()), 0);
        } else if (other_ == Other::RenamesIt && calls_ == 2) {
            // The file moves to a new name in the same folder while it is being overwritten.
            EXPECT_EQ(::rename(path_.constData(), (path_ + "-renamed").constData()), 0);
        }
        return true;
    }

private:
    Other other_;
    QByteArray path_;
    int calls_ = 0;
};

class KeptFiles : public testing::TestWithParam<std::tuple<Language, KeptCase>> {
protected:
    void SetUp() override {
        wiper_.Start(std::get<0>(GetParam()).code,
                     QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool"));
    }
    StartedWiper wiper_;
};

TEST_P(KeptFiles, AreNamedWithTheirReasonInTheLanguage) {
    const auto& [language, c] = GetParam();
    const bool german = language.code != kEnglishLanguage;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath("photo.jpg");
    {
        QFile f(file);
        // 4096 bytes of data, so the wipe has at least one block to write and the gate is asked
        // during the passes.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(4096, 'p')) == 4096);
    }
    const auto methods = CreateWipeMethods();
    OtherProgram gate(c.other, file);
    QStringList messages;
    FileWipeContext context;
    context.method = methods[2].get();
    context.fileSystem = QStringLiteral("ext4");
    context.gate = &gate;
    // Every message the wiper shows is collected instead of shown.
    context.showMessage = [&messages](const QString& text) { messages << text; };
    int looks = 0;
    // The argument is not used. looks counts the calls, and nullopt means nobody else holds the
    // file at that look.
    context.otherHolder = [&](int) -> std::optional<OtherHolder> {
        // The look before the passes, then the look after them.
        const bool before = ++looks == 1;
        switch (c.other) {
            case Other::HoldsIt:
                // HoldsIt reports writer, process 812, at the first look and nobody after;
                // OpensItDuring is the reverse.
                return before ? std::optional(OtherHolder{"writer", 812, {}}) : std::nullopt;
            case Other::OpensItDuring:
                return before ? std::nullopt : std::optional(OtherHolder{"writer", 812, {}});
            case Other::HoldsItUnnamed:
                // An OtherHolder with no name or process: a holder the system reports without
                // saying who it is.
                return before ? std::optional(OtherHolder{}) : std::nullopt;
            case Other::OpensItUnnamedDuring:
                return before ? std::nullopt : std::optional(OtherHolder{});
            case Other::MountedOverIt: {
                // A loop device over the file, its file system mounted: no program holds it.
                platform::MediumUser mount;
                mount.kind = platform::MediumUser::Kind::Mount;
                mount.source = "/dev/loop7";
                mount.mountPoint = "/media/photo";
                // No name and no process, only the mount's text as the reason it is in use.
                return before ? std::optional(OtherHolder{{}, 0, FileUsersText({mount})})
                              : std::nullopt;
            }
            default:
                // The remaining cases act through OtherProgram, so no look finds a holder.
                return std::nullopt;
        }
    };
    FileWiper wiper(std::move(context));

    // The list's wipe still succeeds although the file is kept; keeping it is reported, not
    // failed.
    EXPECT_TRUE(wiper.WipeFileList({file}));

    ASSERT_EQ(messages.size(), 1);
    // The one message starts with the file's path on its own line, followed by the reason.
    EXPECT_TRUE(messages[0].startsWith(file + "\n")) << qPrintable(messages[0]);
    EXPECT_TRUE(messages[0].contains(QString::fromUtf8(german ? c.german : c.english)))
        << qPrintable(messages[0]);
    EXPECT_EQ(wiper.Kept(), QStringList{file});
    if (german)
        expectNoEnglish(messages, c.name);
}

// Every reason in both languages: 2 × 8 = 16 tests, each named by language and then case, as in
// EnglishHeldOpen.
INSTANTIATE_TEST_SUITE_P(
    Reasons, KeptFiles,
    testing::Combine(
        testing::Values(Language{"English", kEnglishLanguage, ""}, Language{"German", 3000, "-de"}),
        testing::Values(
            KeptCase{"HeldOpen", Other::HoldsIt, "writer (process 812), which may still write",
                     "writer (Prozess 812) geöffnet, das noch hineinschreiben könnte"},
            KeptCase{"OpenedDuringThePasses", Other::OpensItDuring,
                     "writer (process 812) opened it while it was overwritten",
                     "writer (Prozess 812) hat die Datei während des Überschreibens geöffnet"},
            KeptCase{"HeldByNobodyNamed", Other::HoldsItUnnamed,
                     "was not wiped: the system reports it open elsewhere",
                     "wurde nicht überschrieben: das System meldet die Datei anderswo geöffnet"},
            KeptCase{"OpenedByNobodyNamedDuringThePasses", Other::OpensItUnnamedDuring,
                     "Was overwritten, but was not deleted: the system reports it open",
                     "wurde überschrieben, aber nicht gelöscht: das System meldet"},
            KeptCase{"OpenedInEveryRound", Other::OpensEachRound, "Was overwritten 3 times",
                     "wurde 3-mal überschrieben"},
            KeptCase{"HeldByAMountOfIt", Other::MountedOverIt,
                     "was not wiped: it is in use: /dev/loop7 is mounted on /media/photo",
                     "wurde nicht überschrieben: die Datei wird benutzt: /dev/loop7 ist unter "
                     "/media/photo eingehängt"},
            KeptCase{"GivenAFurtherName", Other::AddsAName,
                     "another program gave it a further name",
                     "ein anderes Programm hat ihr während des Überschreibens einen weiteren "
                     "Namen gegeben"},
            KeptCase{"Renamed", Other::RenamesIt, "another program renamed it",
                     "-renamed umbenannt"})),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
    });

// Refusals and shortfalls of a wipe, in the words the user reads: a FAT volume the check finds
// inconsistent, a medium another program holds, a FAT clean-up that left names behind, a
// free-space wipe of a card that is not mounted, a refused volume lock, a fill file the volume
// took no more of and a log choice the profile could not keep.
struct RefusalCase {
    // words runs one case and returns what the user would read. When the case's own setup fails,
    // it returns a short account of that instead, which does not contain the expected text and so
    // fails the test.
    const char* name;
    std::function<QString(StartedWiper&, const QTemporaryDir&)> words;
    const char* english;
    const char* german;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

// A card image whose boot sector names three FATs (FAT12, 64 sectors).
QString threeFatCard(const QTemporaryDir& dir) {
    // 64 zeroed sectors of 512 bytes. put16 stores a value low byte first, so 512 becomes the
    // bytes 0x00 and 0x02.
    QByteArray image(64 * 512, '\0');
    const auto put16 = [&image](int at, int value) {
        image[at] = static_cast<char>(value & 0xFF);
        image[at + 1] = static_cast<char>(value >> 8);
    };
    put16(11, 512);  // bytes per sector
    image[13] = 1;   // sectors per cluster
    put16(14, 1);    // reserved sectors
    image[16] = 3;   // FATs
    put16(17, 16);   // root entries
    put16(19, 64);   // sectors
    image[21] = static_cast<char>(0xF8);
    put16(22, 1);  // sectors per FAT
    const QString path = dir.filePath("card.img");
    QFile file(path);
    // An empty path is returned when the image cannot be written, and opening it then fails with
    // its own error.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size())
        return {};
    return path;
}

// A FAT clean-up that leaves the names behind without saying why.
class SilentShortfallFat : public FatScrubber {
public:
    // Init always claims FAT, whatever the caller detected, and Run reports failure without a
    // message, so the words for the names left behind must come from the engine.
    FsType Init(const QString& folder, const QString&) override {
        return FatScrubber::Init(folder, QStringLiteral("FAT"));
    }
    bool Run(const QString&) override { return false; }
};

const RefusalCase kRefusalCases[] = {
    {"FatVolumeInconsistent",
     [](StartedWiper&, const QTemporaryDir& dir) {
         QString error;
         // On failure, opening fills error, and that error becomes the case's words.
         const auto device = SystemFatVolumeAccess().OpenForReading(threeFatCard(dir), error);
         if (!device)
             return error;
         const std::optional<QString> why = FatInconsistency(*device);
         // A consistent image gives an empty text, which fails the check.
         return why ? FatRefusalText(dir.filePath("card"), *why,
                                     skarvel::LoadResString(res::IDS_NOTHING_WIPED))
                    : QString();
     },
     "cannot be read safely: the boot sector names 3 FATs, not 1 or 2.\nNothing was wiped; "
     "nothing was written.",
     "kann nicht sicher gelesen werden: der Bootsektor nennt 3 FATs statt 1 oder 2.\nEs wurde "
     "nichts gelöscht; es wurde nichts geschrieben."},
    {"MediumHeldByAProgram",
     [](StartedWiper&, const QTemporaryDir& dir) {
         const QString image = threeFatCard(dir);
         QProcess holder;
         // sleep keeps the image open as its standard input for 30 seconds while the query looks
         // for users of it.
         holder.setStandardInputFile(image);
         holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
         if (!holder.waitForStarted())
             return QStringLiteral("sleep did not start");
         platform::MediumUseQuery query;
         query.wait = std::chrono::milliseconds(100);
         const QString words = MediumUsersText(
             image, platform::mediumUsers(QFile::encodeName(image).toStdString(), query));
         // The holder is killed and reaped before the words are returned, so no sleep outlives the
         // case.
         holder.kill();
         holder.waitForFinished();
         return words;
     },
     "card.img is in use by sleep (process ", "card.img wird benutzt von sleep (Prozess "},
    {"FatNamesLeftBehind",
     [](StartedWiper& wiper, const QTemporaryDir& dir) {
         const QString folder = dir.filePath("card/DCIM");
         QFile photo(folder + "/IMG_0001.JPG");
         if (!QDir().mkpath(folder) || !photo.open(QIODevice::WriteOnly) ||
             photo.write(QByteArray(4096, 'p')) != 4096)
             return QStringLiteral("no card");
         photo.close();
         QStringList boxes;
         // Boxes are recorded and answered Ok, so the engine's report does not block.
         testsupport::ScopedModalPrompts prompts([&boxes](const platform::PromptRequest& r) {
             boxes << r.text;
             return platform::PromptResult::Ok;
         });
         CWipeEngine engine(*wiper.app->GetProfile(), *wiper.app);
         engine.SetScrubbers(std::make_unique<SilentShortfallFat>(),
                             std::make_unique<MftScrubber>());
         // The wait lasts at most 60 seconds; if StartDelete refuses, the boxes are returned at
         // once.
         if (engine.StartDelete({folder}, 2) &&
             !QTest::qWaitFor([&engine] { return !engine.IsRunning(); }, 60000))
             return QStringLiteral("the wipe did not end");
         // All boxes joined by a bar, so the expected text may be in any one of them.
         return boxes.join(QLatin1Char('|'));
     },
     "could not all be removed.\nThe files were overwritten and deleted",
     "konnten nicht alle entfernt werden.\nDie Dateien wurden überschrieben und gelöscht"},
    // The free-space wipe asked for a listed card whose folder is no mount: the look for who
    // uses its medium finds no mount there, and nothing is written.
    {"FreeSpaceOfAFolderThatIsNoMount",
     [](StartedWiper& wiper, const QTemporaryDir& dir) {
         const QString card = dir.filePath("card");
         if (!QDir().mkpath(card))
             return QStringLiteral("no card");
         platform::RemovableVolume volume;
         volume.source = dir.filePath("card.img").toStdString();
         // Listed with this folder as its mount point, though nothing is mounted there.
         volume.mountPoint = QFile::encodeName(card).toStdString();
         volume.fileSystem = "FAT32";
         QStringList boxes;
         testsupport::ScopedModalPrompts prompts([&boxes](const platform::PromptRequest& r) {
             boxes << r.text;
             return platform::PromptResult::Ok;
         });
         CWipeEngine engine(*wiper.app->GetProfile(), *wiper.app);
         engine.SetVolumeSource([volume] { return platform::RemovableVolumes({volume}); });
         // Should the look pass it, the wipe still stops before it writes anything.
         engine.SetFreeSpaceQuery([](const QString&) { return std::nullopt; });
         // The free-space wipe must refuse to start; its refusal is the box text collected above.
         if (engine.StartWipeFreeSpace(card))
             return QStringLiteral("the wipe started");
         return boxes.join(QLatin1Char('|'));
     },
     "card is not a mounted volume.\nNothing was written: the free space of",
     "card ist kein eingehängtes Laufwerk.\nEs wurde nichts geschrieben: Der freie Speicher von"},
    // A volume whose device or image file cannot be told (the process table is no card): its
    // lock is refused before anything is unmounted.
    {"VolumeLockRefused",
     [](StartedWiper&, const QTemporaryDir&) {
         platform::VolumeLock lock;
         // Locking /proc must fail; a lock that is given ends the case with other words.
         if (lock.Lock(QStringLiteral("/proc")))
             return QStringLiteral("the lock was given");
         return VolumeLockErrorText(lock);
     },
     "/proc: the device or image file of this volume cannot be told; the volume is left as it "
     "is.",
     "/proc: Das Gerät oder die Abbilddatei dieses Laufwerks lässt sich nicht ermitteln; das "
     "Laufwerk bleibt, wie es ist."},
    // A fill file of the free-space wipe written past what it holds after the volume refused.
    {"FillFileRefused",
     [](StartedWiper&, const QTemporaryDir& dir) {
         QFile file(dir.filePath("fill"));
         if (!file.open(QIODevice::ReadWrite))
             return QStringLiteral("no fill file");
         // A fill file on the open handle, with 4096 as its second argument. After settle(), a
         // one-byte write must give a negative result, and lastError() supplies the words.
         FillWipeFile fill(file.handle(), 4096, {});
         fill.settle();
         const std::uint8_t byte = 0;
         if (fill.write(&byte, 1) >= 0)
             return QStringLiteral("the write was taken");
         return fill.lastError();
     },
     "the volume took no more data", "der Datenträger hat keine Daten mehr aufgenommen"},
    // A log file chosen while the profile's folder cannot be made (a file stands in its place).
    {"LogChoiceNotStored",
     [](StartedWiper&, const QTemporaryDir& dir) {
         // A plain file named config stands where the profile's folder would be made, so config/
         // cannot be created.
         QFile blocker(dir.filePath("config"));
         if (!blocker.open(QIODevice::WriteOnly))
             return QStringLiteral("no file in the folder's place");
         platform::IniProfile profile(dir.filePath("config/profile.ini"));
         // The file dialog answers with a log path in the temporary folder, so a choice is made
         // that the profile then has to keep.
         platform::ScopedFileDialogHandler dialog([&dir](const platform::FileDialogRequest&) {
             return std::optional<QString>(dir.filePath("wipe.log"));
         });
         QStringList boxes;
         testsupport::ScopedModalPrompts prompts([&boxes](const platform::PromptRequest& r) {
             boxes << r.text;
             return platform::PromptResult::Ok;
         });
         CDeleteLog(profile).ChooseFile(nullptr);
         return boxes.join(QLatin1Char('|'));
     },
     "Cannot create the folder ", "kann nicht angelegt werden"},
};

class Refusals : public testing::TestWithParam<std::tuple<Language, RefusalCase>> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        wiper_.Start(std::get<0>(GetParam()).code,
                     QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool"));
    }
    QTemporaryDir dir_;
    StartedWiper wiper_;
};

TEST_P(Refusals, SpeakTheLanguage) {
    const auto& [language, c] = GetParam();
    const bool german = language.code != kEnglishLanguage;
    // The case runs after the program was started in the parameter's language.
    const QString words = c.words(wiper_, dir_);
    EXPECT_TRUE(words.contains(QString::fromUtf8(german ? c.german : c.english)))
        << qPrintable(words);
    if (german)
        expectNoEnglish({words}, c.name);
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusals,
                         testing::Combine(testing::Values(Language{"English", kEnglishLanguage, ""},
                                                          Language{"German", 3000, "-de"}),
                                          testing::ValuesIn(kRefusalCases)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    std::get<1>(p.param).name;
                         });

// Why a volume lock failed, fact by fact as the lock records it: in English the wiper's words
// are the lock's own Error(), in German none of them is English.
class LockFailureWords : public testing::TestWithParam<Language> {
protected:
    void SetUp() override {
        wiper_.Start(GetParam().code, QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool"));
    }
    StartedWiper wiper_;
};

TEST_P(LockFailureWords, EveryFactInTheLanguage) {
    using platform::lockFact;
    using K = platform::LockFact::Kind;
    const QString mp = QStringLiteral("/media/card");
    const QString node = QStringLiteral("/dev/sdc1");
    const QString why = QStringLiteral("Device or resource busy");
    // One process fact, used as a part in several failures below.
    const platform::LockFact process = lockFact(K::Process, {"fusefat", "812"});
    const platform::LockFact helperFailed =
        lockFact(K::HelperFailedSaying, {"fusermount3", "entry not found"});
    // A fact that also carries a source and a user: dd, process 77, on /dev/sdc.
    platform::LockFact inUse = lockFact(K::InUse);
    inUse.source = "/dev/sdc";
    platform::MediumUser holder;
    holder.kind = platform::MediumUser::Kind::Process;
    holder.process.name = "dd";
    holder.process.pid = 77;
    inUse.users = {holder};
    // The same fact as inUse, but of the kind that also says the volume was left mounted.
    platform::LockFact inUseLeft = inUse;
    inUseLeft.kind = K::InUseLeftMounted;
    // Each failure as the lock puts it together: a refusal, then how the volume was left.
    const std::vector<std::vector<platform::LockFact>> failures = {
        {lockFact(K::AlreadyLocked, {mp})},
        {lockFact(K::SystemError, {mp, why})},
        {lockFact(K::NotMounted, {mp})},
        {lockFact(K::DaemonNotFound, {mp})},
        {lockFact(K::SourceUnknown, {mp})},
        {lockFact(K::NotDeviceOrImage, {node})},
        {lockFact(K::NotWritableDevice, {node})},
        {lockFact(K::HoldsSystem, {node})},
        {lockFact(K::UnknownHelper, {mp, "/opt/fs/mystery-fs"})},
        {lockFact(K::UnrepeatableHelper, {mp, "fusefat"})},
        {lockFact(K::AlsoMounted, {mp},
                  {lockFact(K::Place, {"/mnt/copy"}),
                   lockFact(K::PlaceInNamespace, {"/media/card", "bash", "4242"})})},
        {inUseLeft},
        {lockFact(K::Busy, {mp})},
        {lockFact(K::BusyBy, {mp}, {process, process})},
        {lockFact(K::NotUnmounted, {mp, why})},
        {lockFact(K::NotUnmounted, {mp}, {helperFailed})},
        {lockFact(K::DaemonDidNotEnd, {mp, "fusefat", "812"}), lockFact(K::MountedAgain)},
        {lockFact(K::InUseBySystem, {node},
                  {lockFact(K::MountedAtClaim, {}, {lockFact(K::Place, {"/mnt/x"})}),
                   lockFact(K::SwapClaim), lockFact(K::HolderClaim, {"dm-0"}),
                   lockFact(K::OpenInClaim, {}, {process})}),
         lockFact(K::NotMountedAgainAt, {node, mp, why})},
        {lockFact(K::InUseBySystem, {node}, {lockFact(K::UnnamedClaim)}),
         lockFact(K::MountedAgain)},
        {lockFact(K::Changed, {node}), lockFact(K::NotMountedAgain, {node}, {helperFailed})},
        {lockFact(K::Flocked, {"/home/u/card.img"}), inUse},
        {lockFact(K::NotLocked, {mp})},
        {lockFact(K::NotUnmounted, {mp}, {lockFact(K::NotInstalled, {"udisksctl"})})},
        {lockFact(K::NotUnmounted, {mp}, {lockFact(K::NoRoomForOutput, {"udisksctl"})})},
        {lockFact(K::NotUnmounted, {mp}, {lockFact(K::NotStarted, {"udisksctl", why})})},
        {lockFact(K::NotUnmounted, {mp}, {lockFact(K::DidNotFinish, {"udisksctl"})})},
        {lockFact(K::NotMountedAgainAt, {node, mp}, {lockFact(K::HelperFailed, {"ntfs-3g"})})},
        {lockFact(K::NoMounterFor, {node, mp, "exfat"})},
        {lockFact(K::NoMounterNone, {node, mp})},
        {lockFact(K::NotFlushed, {node, why}), lockFact(K::NotClosed, {node, why}),
         lockFact(K::NotMountedAgainPlain, {node, mp})},
    };
    // Gathers each kind reached, parts included. Comparing its size with kKinds at the end means
    // every kind must appear in some failure above, so a new kind fails this test until a failure
    // using it is added.
    std::set<K> kinds;
    // Recursive, so kinds named only as parts, such as Place inside AlsoMounted, are counted too.
    const std::function<void(const platform::LockFact&)> note = [&](const platform::LockFact& f) {
        kinds.insert(f.kind);
        for (const platform::LockFact& part : f.parts)
            note(part);
    };
    const bool german = GetParam().code != kEnglishLanguage;
    for (const auto& failure : failures) {
        for (const platform::LockFact& fact : failure)
            note(fact);
        // The wiper's words and the lock's own English text for the same failure.
        const QString words = LockFailureText(failure);
        const QString english = platform::englishText(failure);
        EXPECT_FALSE(words.isEmpty()) << qPrintable(english);
        if (german) {
            // Only a path with the system's words has no words of the program.
            if (failure.front().kind != K::SystemError) {
                EXPECT_NE(words, english);
            }
            expectNoEnglish({words}, "lock failure");
        } else {
            // In English, the wiper adds, drops and rewords nothing.
            EXPECT_EQ(words, english);
        }
    }
    // Every kind the lock knows appears somewhere in the failures above.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(platform::LockFact::kKinds));
}

INSTANTIATE_TEST_SUITE_P(Languages, LockFailureWords,
                         testing::Values(Language{"English", kEnglishLanguage, ""},
                                         Language{"German", 3000, "-de"}),
                         [](const auto& p) { return std::string(p.param.name); });

// The English run writes its screenshots without a suffix and the German one with -de, so both
// sets are kept side by side.
INSTANTIATE_TEST_SUITE_P(Languages, Walk,
                         testing::Values(Language{"English", kEnglishLanguage, ""},
                                         Language{"German", 3000, "-de"}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
