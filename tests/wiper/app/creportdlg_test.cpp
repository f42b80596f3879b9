// The deletion certificate: its text with a fixed clock, its formats, saving as rich text read
// back by another program, printing every page into a PDF, and running it from a worker.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/desktop/Prompt.h"
#include "support/QtPrinters.h"
#include "support/ToolRun.h"
#include "wiper/app/wipe/CReportDlg.h"

namespace {

// A fixed clock makes the certificate text repeatable; the seconds of this time do not appear,
// because the certificate shows only hours and minutes.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 5, 41));

// The standard output of a tool, or nothing when it does not run to a good end.
std::optional<QString> toolOutput(const QString& program, const QStringList& args) {
    // If the tool cannot start, waitForFinished also fails, so a missing program gives nothing
    // just like a failing one.
    QProcess process;
    process.start(testsupport::findTool(program), args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput());
}

class ReportDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::vector<platform::PromptRequest> prompts;
    // Every prompt is recorded and answered with Ok, so tests can count error messages without a
    // box blocking the run. It is declared after prompts, so it is destroyed first while prompts
    // still exists.
    platform::ScopedPromptHandler promptScope{[this](const platform::PromptRequest& request) {
        prompts.push_back(request);
        return platform::PromptResult::Ok;
    }};

    // A certificate with the fixed clock, shown as the user sees it.
    std::unique_ptr<CReportDlg> open(bool driveReport, bool titleFlag, const ReportData& data) {
        auto dialog = std::make_unique<CReportDlg>(nullptr, driveReport, titleFlag);
        dialog->SetClock([] { return kNow; });
        // A ReportData without paths becomes a null pointer, the form a drive certificate takes.
        dialog->SetReportData(data.target, data.method, data.elapsedSeconds, data.sizeKb,
                              data.paths ? &*data.paths : nullptr);
        // The dialog is shown before it is returned, so focus and default-button checks see it as
        // a user would.
        dialog->show();
        return dialog;
    }

    static QTextEdit* view(CReportDlg& dialog) { return dialog.findChild<QTextEdit*>("1026"); }
    static QPushButton* button(CReportDlg& dialog, int id) {
        return dialog.findChild<QPushButton*>(QString::number(id));
    }

    // Prints through a printer chooser that picks a PDF file.
    void printInto(CReportDlg& dialog, const QString& pdf) {
        // Returning true lets the dialog print, and the PDF output stands in for a real printer.
        dialog.SetPrinterChooser([pdf](QPrinter& printer, QWidget*) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            return true;
        });
        button(dialog, 1025)->click();
    }
};

struct GoldenRow {
    const char* name;
    bool driveReport;
    bool titleFlag;
    ReportData data;
    QString text;
};

TEST_F(ReportDialog, ShowsTheCertificateOfAFileOrDriveWipeLineForLine) {
    // The driveReport and titleFlag pairs choose the heading: file wipe when driveReport is false,
    // drive wipe when both are true, free space wipe when only driveReport is true. The duration
    // prints as h:m:s, for example 90061 s as 25:1:1.
    const GoldenRow rows[] = {
        {"files",
         false,
         false,
         {"C:", "Zero Write", 3725, 2048, QStringList{"C:\\a.txt", "C:\\docs"}},
         "Delete Confirmation Certificate \n"
         "\n"
         "Deleted On                   :Monday, December 14, 2026 09:05\n"
         "\n"
         "Cleaned Drive               : C\n"
         "Deleting Method :            Zero Write\n"
         "Deleted Size                 : 2048 KB\n"
         "Deleting Time Duration : 1:2:5 (h:m:s)\n"
         "\n"
         "Deleted Folder(s) and file(s) :\n"
         "        * C:\\a.txt\n"
         "        * C:\\docs\n"
         "\n\n"},
        {"files, none listed",
         false,
         false,
         {"E:\\", "Zero Write", 0, 0, QStringList{}},
         "Delete Confirmation Certificate \n"
         "\n"
         "Deleted On                   :Monday, December 14, 2026 09:05\n"
         "\n"
         "Cleaned Drive               : E:\n"
         "Deleting Method :            Zero Write\n"
         "Deleted Size                 : 0 KB\n"
         "Deleting Time Duration : 0:0:0 (h:m:s)\n"
         "\n"
         "Deleted Folder(s) and file(s) :\n"
         "\n\n"},
        // A drive certificate never shows the size it is given (here the free bytes).
        {"whole drive",
         true,
         true,
         {"E:\\", "Grade 4. Random Write", 90061, 7'516'192'768, std::nullopt},
         "Drive Wipe Confirmation Certificate \n"
         "\n"
         "Wiped On                     :Monday, December 14, 2026 09:05\n"
         "\n"
         "Cleaned Drive               : E:\n"
         "Deleting Method :            Grade 4. Random Write\n"
         "Deleting Time Duration : 25:1:1 (h:m:s)\n"
         "\n"
         "\n\n"},
        {"free space",
         true,
         false,
         {"F:\\", "Zero Write", 59, 1024, std::nullopt},
         "Free Space Wipe Confirmation Certificate \n"
         "\n"
         "Wiped On                     :Monday, December 14, 2026 09:05\n"
         "\n"
         "Cleaned Drive               : F:\n"
         "Deleting Method :            Zero Write\n"
         "Deleting Time Duration : 0:0:59 (h:m:s)\n"
         "\n"
         "\n\n"},
    };
    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(row.name);
        auto dialog = open(row.driveReport, row.titleFlag, row.data);
        EXPECT_EQ(dialog->report(), row.text);
        EXPECT_EQ(view(*dialog)->toPlainText(), row.text);
        // The window title stays the same whatever heading the text carries.
        EXPECT_TRUE(view(*dialog)->isReadOnly());
        EXPECT_EQ(dialog->windowTitle(), "Delete Confirmation Certificate");
        EXPECT_TRUE(button(*dialog, 1025)->isDefault());
        EXPECT_EQ(dialog->focusWidget(), button(*dialog, 1025));
    }
}

TEST_F(ReportDialog, ShowsTheTitleLineInRedBoldUnderlinedAndTheRestInGreen) {
    auto dialog = open(false, false, {"C:\\", "Zero Write", 1, 1, QStringList{"C:\\a"}});
    const QTextBlock title = view(*dialog)->document()->firstBlock();
    const QTextCharFormat titleFormat = title.begin().fragment().charFormat();
    EXPECT_EQ(title.begin().fragment().text(), "Delete Confirmation Certificate ");
    // Stepping once past the first fragment reaches the end, so the title line is one fragment
    // with a single format.
    EXPECT_TRUE((++title.begin()).atEnd());
    EXPECT_EQ(titleFormat.foreground().color(), QColor(255, 0, 0));
    EXPECT_DOUBLE_EQ(titleFormat.fontPointSize(), 12.5);
    EXPECT_EQ(titleFormat.fontWeight(), QFont::Bold);
    EXPECT_TRUE(titleFormat.fontUnderline());
    EXPECT_EQ(titleFormat.fontFamilies().toStringList(), QStringList{"Arial"});
    for (QTextBlock block = title.next(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            EXPECT_EQ(format.foreground().color(), QColor(0, 128, 0)) << block.text().toStdString();
            EXPECT_DOUBLE_EQ(format.fontPointSize(), 9);
            EXPECT_FALSE(format.fontUnderline());
            EXPECT_NE(format.fontWeight(), QFont::Bold);
        }
    }
}

TEST_F(ReportDialog, SavedRichTextGivesEveryPathBackVerbatim) {
    if (const QString missing = testsupport::missingTool({"pandoc"}); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup)";
    const QStringList paths = {
        "C:\\Users\\{draft}\\r\u00e9sum\u00e9.doc",
        "/media/card/\u00c6r\u00f8/na\u00efve {copy}\\x}.jpg",
        "/media/\u65e5\u672c\u8a9e/\u5199\u771f 2024.jpg",
        "/media/\uc0ac\uc9c4/\u00df\u20ac.txt",
        "E:\\\\server\\share\\a\\\\b",
        "/tmp/\\par \\b0 {\\rtf1 injected}\\'41",
    };
    auto dialog = open(false, false, {"C:\\", "Zero Write", 61, 4096, paths});
    const QString file = dir.filePath("DeleteReport.rtf");
    dialog->SetSavePathAsker([&](QWidget* parent) {
        EXPECT_EQ(parent, dialog.get());
        return std::optional<QString>(file);
    });
    // A successful save leaves the dialog open and raises no prompt.
    button(*dialog, 3)->click();
    EXPECT_TRUE(prompts.empty());
    EXPECT_TRUE(dialog->isVisible());

    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray rtf = saved.readAll();
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    // In RTF, \fs counts half-points, so 25 gives the 12.5-point title; \cf1 picks the first real
    // colour table entry, which is red.
    EXPECT_TRUE(rtf.contains("{\\f0\\fs25\\b\\ul\\cf1 Delete Confirmation Certificate }"));
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"));
    // Every byte must be printable ASCII or a newline, so non-ASCII characters must be written as
    // RTF escapes.
    for (const char c : rtf)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "raw byte " << int(c);

    const std::optional<QString> text =
        toolOutput("pandoc", {"--from=rtf", "--to=plain", "--wrap=none", file});
    ASSERT_TRUE(text.has_value());
    const QStringList lines = text->split('\n');
    for (const QString& path : paths)
        EXPECT_TRUE(lines.contains("* " + path)) << path.toStdString() << "\n"
                                                 << text->toStdString();
    // pandoc's plain output gives the padded label back with a single space before the colon.
    EXPECT_TRUE(lines.contains("Deleted Size : 4096 KB")) << text->toStdString();
}

TEST_F(ReportDialog, SaveCancelledWritesNothingAndAFailedSaveIsReported) {
    auto dialog = open(false, false, {"C:\\", "Zero Write", 1, 1, QStringList{"C:\\a"}});
    // An empty answer stands for a cancelled file chooser: nothing is written and no prompt
    // appears.
    dialog->SetSavePathAsker([](QWidget*) { return std::optional<QString>(); });
    button(*dialog, 3)->click();
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_TRUE(prompts.empty());

    const QString unreachable = dir.filePath("missing/DeleteReport.rtf");
    dialog->SetSavePathAsker([&](QWidget*) { return std::optional<QString>(unreachable); });
    button(*dialog, 3)->click();
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "The certificate could not be saved as " + unreachable +
                                   ": No such file or directory.");
    EXPECT_TRUE(prompts[0].hasOwner);
    EXPECT_TRUE(dialog->isVisible());
    // The failed save leaves no file and does not create the missing folder.
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ReportDialog, PrintsEveryPageOfALongCertificate) {
    if (const QString missing = testsupport::missingTool({"pdftotext", "pdfinfo"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed (scripts/setup)";
    QStringList paths;
    // Two hundred paths are enough to spill the certificate over at least three pages.
    for (int i = 1; i <= 200; ++i)
        paths << QString("/media/card/DCIM/100CANON/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    auto dialog = open(false, false, {"C:\\", "Zero Write", 3725, 2048, paths});
    const QString pdf = dir.filePath("certificate.pdf");
    printInto(*dialog, pdf);
    EXPECT_TRUE(prompts.empty());

    const std::optional<QString> info = toolOutput("pdfinfo", {pdf});
    ASSERT_TRUE(info.has_value()) << "no PDF was printed";
    const QRegularExpressionMatch pages = QRegularExpression("Pages:\\s+(\\d+)").match(*info);
    ASSERT_TRUE(pages.hasMatch()) << info->toStdString();
    EXPECT_GE(pages.captured(1).toInt(), 3);
    const std::optional<QString> printed = toolOutput("pdftotext", {pdf, "-"});
    ASSERT_TRUE(printed.has_value());
    // The PDF's fonts join "fi" into one ligature.
    const QString text = printed->normalized(QString::NormalizationForm_KC);
    EXPECT_TRUE(text.contains("Delete Confirmation Certificate")) << text.left(600).toStdString();
    for (const QString& path : paths)
        EXPECT_TRUE(text.contains("* " + path)) << path.toStdString();
}

TEST_F(ReportDialog, PrintCancelledPrintsNothingAndARefusingPrinterIsReported) {
    auto dialog = open(false, false, {"C:\\", "Zero Write", 1, 1, QStringList{"C:\\a"}});
    bool asked = false;
    dialog->SetPrinterChooser([&](QPrinter&, QWidget* parent) {
        asked = true;
        EXPECT_EQ(parent, dialog.get());
        // Returning false stands for a cancelled printer chooser, so nothing should be printed or
        // reported.
        return false;
    });
    button(*dialog, 1025)->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(prompts.empty());

    // A PDF in a missing folder cannot be opened, and that failure must reach the user as one
    // prompt.
    printInto(*dialog, dir.filePath("missing/certificate.pdf"));
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "Printer wouldn't initialize");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ReportDialog, RunsModallyOnTheGuiThreadForTheWorkerThatFinishedAWipe) {
    // The dialog runs its own event loop on the GUI thread: the user closes it from there.
    std::atomic<bool> returned = false;
    bool seen = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<CReportDlg*>(widget);
            if (dialog == nullptr || !dialog->isVisible())
                continue;
            seen = true;
            EXPECT_TRUE(dialog->isModal());
            // The timer fires on the GUI thread, so this also checks the dialog was built there
            // and not on the worker.
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            EXPECT_TRUE(dialog->report().startsWith("Free Space Wipe Confirmation Certificate"));
            EXPECT_TRUE(dialog->report().contains("Cleaned Drive               : G:\n"));
            // The worker must still be waiting in RunModal while the dialog is open.
            EXPECT_FALSE(returned);
            dialog->reject();
        }
    });
    user.start(10);
    std::thread worker([&] {
        // The flags give a free space certificate, the same heading as the matching row of the
        // golden table.
        CReportDlg::RunModal(true, false, {"G:\\", "Zero Write", 5, 0, std::nullopt});
        returned = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 60000));
    worker.join();
    EXPECT_TRUE(seen);
}

TEST_F(ReportDialog, Screenshot) {
    auto dialog =
        open(false, false,
             {"E:\\", "Grade 8. US Department of Defense (DoD 5220.22-M)", 3725, 48213,
              QStringList{"E:\\DCIM\\100CANON\\IMG_0001.JPG", "E:\\DCIM\\100CANON\\IMG_0002.JPG",
                          "E:\\Documents\\r\u00e9sum\u00e9 {final}.doc", "E:\\DCIM\\100CANON",
                          "E:\\DCIM", "E:\\Documents"}});
    // Lets layout and painting settle before the widget is captured.
    QCoreApplication::processEvents();
    // The folder is under the build directory set by the build, not the temporary folder, so the
    // picture is kept after the test.
    const QString folder = QStringLiteral(TEMBRIX_BINARY_DIR "/wiper-screenshots");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QPixmap shot = dialog->grab();
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(folder + "/wiper-certificate.png"));
}

}  // namespace
