// A FUSE file system somewhere on the machine that does not answer (its daemon stopped, a file
// held open on it, in a mount namespace of its own) must not freeze the wiping program: it
// starts, lists the card of the device table in its folder tree, and wipes a file on that card
// (the FAT clean-up locks and remounts the card), all within a wide hang guard. Needs root and
// FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <sys/mount.h>
#include <unistd.h>

#include <chrono>

#include "StartedWiper.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/MountInfo.h"
#include "support/BuildFixture.h"
#include "support/ModalPrompts.h"
#include "support/ScopedEnvironment.h"
#include "support/StoppedFuseMount.h"
#include "support/ToolRun.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// A hang guard only: each step takes a few seconds at most.
constexpr auto kGuard = std::chrono::seconds(60);
constexpr int kGuardMs = 60000;

bool fuseMountedAt(const QString& point) {
    for (const platform::MountEntry& e : platform::readMountInfo())
        if (e.mountPoint == point.toStdString())
            return true;
    return false;
}

// A FAT card image with two photos, mounted by fusefat and registered as removable drive E.
class Card {
public:
    ~Card() {
        if (fuseMountedAt(mountPoint_) && !testsupport::runTool("umount", {mountPoint_}))
            ::umount2(QFile::encodeName(mountPoint_).constData(), MNT_DETACH);
    }
    QString make() {
        const testsupport::BuiltFixture blank = testsupport::toolFixture(
            "stopped-fuse-card",
            {{"truncate", "-s", "16M", "{dir}/v.img"}, {"mkfs.fat", "-F", "16", "{dir}/v.img"}});
        if (!blank.error.isEmpty())
            return blank.error;
        image_ = dir_.filePath("card.img");
        mountPoint_ = dir_.filePath("card");
        if (!QFile::copy(blank.file("v.img"), image_) || !QDir().mkpath(mountPoint_))
            return "cannot copy the image";
        QString log;
        if (!testsupport::runTool("fusefat", {"-o", "rw+", image_, mountPoint_}, &log))
            return "cannot mount: " + log;
        for (const char* name : {"IMG_0001.JPG", "KEEP.JPG"}) {
            QFile f(mountPoint_ + '/' + name);
            if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(100000, 'P')) != 100000)
                return "cannot write on the card";
        }
        QFile table(dir_.filePath("devices.ini"));
        if (!table.open(QIODevice::WriteOnly))
            return "cannot write the device table";
        QTextStream(&table) << "[E]\npath=card.img\nmedia=removable\n";
        return {};
    }
    QString table() const { return dir_.filePath("devices.ini"); }
    const QString& mountPoint() const { return mountPoint_; }

private:
    QTemporaryDir dir_;
    QString image_;
    QString mountPoint_;
};

TEST(StoppedFuseElsewhere, TheWiperStartsListsTheCardAndWipesAFileOnIt) {
    // Made before the card is mounted, so that the card is no mount of that namespace.
    testsupport::StoppedFuseMount stopped;
    if (!stopped.ready())
        GTEST_SKIP() << stopped.skipReason();
    Card card;
    if (const QString why = card.make(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const testsupport::ScopedEnvironment table(platform::kDeviceTableVariable,
                                               card.table().toLocal8Bit());
    QStringList boxes;
    const testsupport::ScopedModalPrompts prompts{[&boxes](const platform::PromptRequest& r) {
        boxes << r.text;
        return platform::PromptResult::Ok;
    }};

    StartedWiper wiper;
    const auto started = std::chrono::steady_clock::now();
    wiper.Start();
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_LT(std::chrono::steady_clock::now() - started, kGuard);

    // The folder tree lists the card under My Computer.
    CShellTreeCtrl& tree = wiper.frame->GetFolderTree()->m_wndTree;
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* computer = tree.topLevelItem(0);
    ASSERT_EQ(computer->childCount(), 1);
    EXPECT_EQ(CShellTreeCtrl::GetItemData(computer->child(0))->path, card.mountPoint());

    // The photo wiped through the Delete command, confirmed, the summary closed.
    CChildFrame* child = wiper.frame->MDIGetActive();
    ASSERT_NE(child, nullptr);
    child->GetActiveDocument()->SetPath(card.mountPoint());
    CDorvaneView* view = child->GetActiveView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->RowCount() == 2; }, kGuardMs));
    for (int row = 0; row < view->RowCount(); ++row)
        if (view->Item(row).name == "IMG_0001.JPG")
            view->ListControl()->selectionModel()->select(
                view->ListControl()->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    int summaries = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&summaries] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || !shown->isVisible())
            return;
        if (dynamic_cast<CMethodConfirmDlg*>(shown) != nullptr) {
            if (auto* ok = shown->findChild<QPushButton*>(QString::number(res::IDOK)))
                ok->click();
        } else if (auto* summary = dynamic_cast<CSpaceReportDlg*>(shown)) {
            ++summaries;
            summary->accept();
        }
    });
    answer.start(10);
    const auto wipeStarted = std::chrono::steady_clock::now();
    wiper.frame->OnCommand(res::ID_DELETE);
    ASSERT_TRUE(QTest::qWaitFor([&] { return summaries == 1 && !WipeSlot::Busy(); }, kGuardMs));
    EXPECT_LT(std::chrono::steady_clock::now() - wipeStarted, kGuard);
    answer.stop();

    EXPECT_FALSE(QFile::exists(card.mountPoint() + "/IMG_0001.JPG"));
    EXPECT_TRUE(QFile::exists(card.mountPoint() + "/KEEP.JPG"));
    EXPECT_TRUE(fuseMountedAt(card.mountPoint())) << "the card is mounted again after its clean-up";
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    wiper.Stop();
}

}  // namespace
