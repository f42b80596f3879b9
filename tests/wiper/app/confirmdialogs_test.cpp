/*
 * Tests the dialog that confirms a wipe method before deleting, the summary shown after a file
 * wipe, and the query for a volume's total size. Each test builds the real dialog, shows it, and
 * reaches its widgets through object names equal to the numeric resource ids. A recording register
 * and a recording certificate callback stand in for the engine, so the tests can check what the
 * dialogs hand over and when. The worker test runs the summary from another thread and plays the
 * user with a timer on the GUI thread.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/base/GuiThreadCall.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/engine/DeletedFilesRegister.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Looks a widget up by its object name, the decimal form of the resource id; it returns null when
// no child of that type has that name.
template <typename Widget>
Widget* control(QWidget& dialog, int id) {
    return dialog.findChild<Widget*>(QString::number(id));
}

// Reads every row's text in order; a missing list yields an empty list, because the loop condition
// checks the pointer first.
QStringList listed(QWidget& dialog, int id) {
    QStringList texts;
    const auto* list = control<QListWidget>(dialog, id);
    for (int row = 0; list && row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

// The key goes where a user's key goes: to the widget with the focus.
void pressKey(QWidget& dialog, Qt::Key key) {
    // Falls back to the dialog itself when nothing has focus, so the key is still delivered
    // somewhere.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &dialog;
    QTest::keyClick(target, key);
}

// Stands in for the engine's register and keeps each hand-over as one entry, so a test can count
// openings and compare the lists passed.
class RecordingRegister : public DeletedFilesRegister {
public:
    void RegisterDeletedFiles(const QStringList& paths) override { calls.push_back(paths); }
    std::vector<QStringList> calls;
};

const QStringList kPaths = {QStringLiteral("E:\\DCIM\\100ABCDE\\IMG_0001.JPG"),
                            QStringLiteral("E:\\DCIM\\100ABCDE"), QStringLiteral("E:\\notes.txt")};

// Each test gets a fresh method table and a fresh register, so counts of calls start at zero.
class MethodConfirmTest : public ::testing::Test {
protected:
    std::vector<std::unique_ptr<CWipeMethod>> methods = CreateWipeMethods();
    RecordingRegister deleted;
};

TEST_F(MethodConfirmTest, OnlyOkConfirms) {
    struct Case {
        const char* what;
        std::function<void(CMethodConfirmDlg&)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter", [](CMethodConfirmDlg& d) { pressKey(d, Qt::Key_Return); }, QDialog::Rejected},
        {"keypad Enter", [](CMethodConfirmDlg& d) { pressKey(d, Qt::Key_Enter); },
         QDialog::Rejected},
        {"Escape", [](CMethodConfirmDlg& d) { pressKey(d, Qt::Key_Escape); }, QDialog::Rejected},
        {"Cancel", [](CMethodConfirmDlg& d) { control<QPushButton>(d, res::IDCANCEL)->click(); },
         QDialog::Rejected},
        {"OK", [](CMethodConfirmDlg& d) { control<QPushButton>(d, res::IDOK)->click(); },
         QDialog::Accepted},
    };
    for (const Case& c : cases) {
        CMethodConfirmDlg dialog(nullptr, &deleted);
        dialog.SetConfirmData(*methods[2], 123456, &kPaths);
        // QDialog::Rejected is zero, so the result is first set to -1; a Rejected read afterwards
        // must then come from the action and not from a default.
        dialog.setResult(-1);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        c.act(dialog);
        EXPECT_EQ(dialog.result(), c.result) << c.what;
        // Both Enter keys reject because Cancel, not OK, is the default button, as the next test
        // checks.
        EXPECT_FALSE(dialog.isVisible()) << c.what;
    }
    // Every opening handed over the list, confirmed or not.
    ASSERT_EQ(deleted.calls.size(), std::size(cases));
    for (const QStringList& call : deleted.calls)
        EXPECT_EQ(call, kPaths);
}

TEST_F(MethodConfirmTest, ShowsTheMethodAndThePathsInOrder) {
    CMethodConfirmDlg dialog(nullptr, &deleted);
    dialog.SetConfirmData(*methods[5], 0, &kPaths);
    // The paths are handed over when the dialog is shown, not when its data is set.
    EXPECT_TRUE(deleted.calls.empty());  // not before the dialog opens
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Deletion Method Confirmation");
    EXPECT_EQ(control<QLabel>(dialog, res::IDC_CONFIRM_METHOD)->text(), methods[5]->GetName());
    EXPECT_EQ(listed(dialog, res::IDC_CONFIRM_PATHS), kPaths);
    EXPECT_EQ(control<QPushButton>(dialog, res::IDCANCEL)->isDefault(), true);
    EXPECT_EQ(control<QPushButton>(dialog, res::IDOK)->isDefault(), false);
}

TEST_F(MethodConfirmTest, LongPathsScrollHorizontallyToTheirEnd) {
    const QStringList paths = {QStringLiteral("E:\\") + QString(300, QChar('x')) +
                               QStringLiteral("\\end.jpg")};
    CMethodConfirmDlg dialog(nullptr, &deleted);
    dialog.SetConfirmData(*methods[0], 0, &paths);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QCoreApplication::processEvents();  // the list lays out its items
    auto* list = control<QListWidget>(dialog, res::IDC_CONFIRM_PATHS);
    QScrollBar* bar = list->horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // After scrolling fully right, the end of the text sits at the item's left edge plus its
    // width; it must fall inside the viewport, so the last characters can be seen.
    const int textEnd = list->visualItemRect(list->item(0)).left() +
                        list->fontMetrics().horizontalAdvance(paths[0]);
    EXPECT_LE(textEnd, list->viewport()->width());
    // A positive end also shows the scroll did not carry the whole text out past the left edge.
    EXPECT_GT(textEnd, 0);
}

class SpaceReportTest : public ::testing::Test {
protected:
    // Holds one call of the certificate callback; the paths are kept as a pointer so a test can
    // check that the dialog passes on the very list it was given.
    struct Preview {
        QString target, method;
        std::uint32_t span = 0, sizeKb = 0;
        const QStringList* paths = nullptr;
    };
    std::vector<Preview> previews;
    // The returned callback captures the fixture, so calls land in previews for as long as the
    // fixture lives.
    PreviewCertificate recorder() {
        return [this](const QString& target, const QString& method, std::uint32_t span,
                      std::uint32_t sizeKb, const QStringList* paths) {
            previews.push_back({target, method, span, sizeKb, paths});
        };
    }
    static std::optional<std::uint64_t> eightGigabytes(const QString& target) {
        if (target != "C:")
            return std::nullopt;
        // That is 8 GiB plus one byte short of one more MiB; the expected capacity of 8192 shows
        // the shown value is cut down to whole MiB rather than rounded up. Any other target
        // reports no size.
        return 8ull * 1024 * 1024 * 1024 + 1024 * 1024 - 1;
    }
    QString field(CSpaceReportDlg& dialog, int id) {
        return control<QLineEdit>(dialog, id)->text();
    }
};

TEST_F(SpaceReportTest, ShowsTheSummaryOfAFileWipe) {
    struct Case {
        QString target;
        std::uint32_t span;
        std::uint32_t sizeKb;
        QStringList paths;
        QString capacity, size, time;
    };
    // The times trace as 3725 s = 3600 + 120 + 5, so 1 hr 2 mins 5 secs, and 90061 s = 25 × 3600 +
    // 60 + 1, so hours go past 24 without turning into days.
    const Case cases[] = {
        {"C:", 3725, 2048, kPaths, "8192", "2048", "1 hrs 2 mins 5 secs"},
        // An empty list; the rest is shown.
        {"C:", 90061, 2048, {}, "8192", "2048", "25 hrs 1 mins 1 secs"},
        // A volume that cannot be asked; a size above 2 TiB.
        {"Q:", 0, 3000000000u, kPaths, "0", "3000000000", "0 hrs 0 mins 0 secs"},
    };
    for (const Case& c : cases) {
        CSpaceReportDlg dialog(nullptr, eightGigabytes);
        dialog.SetReportData(c.target, "Zero Write", c.span, c.sizeKb, &c.paths);
        dialog.show();
        // The summary of a file wipe: no word of the free space, which it did not touch.
        EXPECT_EQ(dialog.windowTitle(), "Deleting Report");
        EXPECT_EQ(field(dialog, res::IDC_REPORT_DRIVE), c.target);
        EXPECT_EQ(field(dialog, res::IDC_REPORT_CAPACITY), c.capacity) << qPrintable(c.target);
        EXPECT_EQ(field(dialog, res::IDC_REPORT_SIZE), c.size);
        EXPECT_EQ(field(dialog, res::IDC_REPORT_BAD_SECTORS), "0");
        EXPECT_EQ(field(dialog, res::IDC_REPORT_METHOD), "Zero Write");
        EXPECT_EQ(field(dialog, res::IDC_REPORT_TIME), c.time);
        EXPECT_EQ(listed(dialog, res::IDC_REPORT_PATHS), c.paths);
    }
}

TEST_F(SpaceReportTest, EnterOpensTheCertificateAndReturnsToTheSummary) {
    CSpaceReportDlg dialog(nullptr, eightGigabytes);
    dialog.SetReportData("C:", "Zero Write", 3725, 2048, &kPaths);
    dialog.SetPreviewCertificate(recorder());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    pressKey(dialog, Qt::Key_Return);
    // Enter opens the certificate exactly once, with the report's own values, and the summary
    // stays open behind it.
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0].target, "C:");
    EXPECT_EQ(previews[0].method, "Zero Write");
    EXPECT_EQ(previews[0].span, 3725u);
    EXPECT_EQ(previews[0].sizeKb, 2048u);
    EXPECT_EQ(previews[0].paths, &kPaths);
    EXPECT_TRUE(dialog.isVisible());
    control<QPushButton>(dialog, res::IDOK)->click();
    EXPECT_FALSE(dialog.isVisible());
    // Closing with OK does not open the certificate a second time.
    EXPECT_EQ(previews.size(), 1u);
}

// The file worker shows the summary through the GUI thread and waits for it; the certificate
// opens on the GUI thread too, and the worker goes on when the summary is closed.
TEST_F(SpaceReportTest, AWorkerShowsTheSummaryOnTheGuiThread) {
    QThread* previewThread = nullptr;
    std::atomic<bool> workerDone = false;
    std::thread worker([&] {
        // The worker stays blocked in this call until the dialog's exec returns on the GUI thread;
        // workerDone turns true only after that.
        CallOnGuiThread([&] {
            CSpaceReportDlg dialog(nullptr, eightGigabytes);
            dialog.SetReportData("C:", "Zero Write", 3725, 2048, &kPaths);
            dialog.SetPreviewCertificate(
                [&](const QString&, const QString&, std::uint32_t, std::uint32_t,
                    const QStringList*) { previewThread = QThread::currentThread(); });
            return dialog.exec();
        });
        workerDone = true;
    });
    // The summary runs its own modal loop on the GUI thread: a timer there acts as the user.
    int step = 0;
    bool workerWaited = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        // Ticks before the summary is shown and active do nothing, so a step is never spent on a
        // window that is not there yet.
        if (shown == nullptr || !shown->isActiveWindow())
            return;
        if (step == 0) {
            pressKey(*shown, Qt::Key_Return);
            // Read right after Enter: the worker must still be waiting while the summary is open.
            workerWaited = !workerDone;
        } else if (step == 1) {
            // The second step closes the summary; later ticks find no modal widget and leave step
            // at 2.
            control<QPushButton>(*shown, res::IDOK)->click();
        }
        ++step;
    });
    user.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return workerDone.load(); }, 60000));
    user.stop();
    // Should the steps have gone wrong, the summary is closed so that the worker can end.
    while (!workerDone) {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    worker.join();
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(workerWaited);
    // The certificate callback must have run on the application's own thread, not on the worker.
    EXPECT_EQ(previewThread, qApp->thread());
}

TEST(VolumeCapacity, AsksTheFileSystemThatHoldsTheTarget) {
    // An empty path and a folder that does not exist both give no size, not zero.
    EXPECT_FALSE(VolumeTotalBytes(QString()));
    EXPECT_FALSE(VolumeTotalBytes(QStringLiteral("/no/such/folder/here")));
    const auto bytes = VolumeTotalBytes(QDir::tempPath());
    ASSERT_TRUE(bytes);
    EXPECT_GT(*bytes, 0u);
}

}  // namespace
