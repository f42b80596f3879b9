// The folder tree on real media: a FAT image mounted through FUSE and registered as a removable
// medium in the device table fills the tree with its folders (hidden ones too, never files); a
// file system mounted inside a volume is not part of it. Needs root, FUSE, mkfs.fat, mtools and
// fusefat; skips with the reason otherwise.

#include "VolumeLooks.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/RemovableVolumes.h"
#include "support/BuildFixture.h"
#include "support/QtPrinters.h"
#include "wiper/app/tree/CFolderTreeDlg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <unistd.h>

namespace {

// A FAT card image with folders, a hidden folder and a file, made once per build.
const testsupport::BuiltFixture& cardImage() {
    static const testsupport::BuiltFixture fixture = testsupport::toolFixture(
        "folder-tree-card",
        {{"truncate", "-s", "8M", "{dir}/card.img"},
         {"mkfs.fat", "-n", "TESTCARD", "{dir}/card.img"},
         {"mmd", "-i", "{dir}/card.img", "::DCIM", "::DCIM/100CANON", "::MISC", "::Private"},
         {"mattrib", "-i", "{dir}/card.img", "+h", "::Private"},
         {"truncate", "-s", "1k", "{dir}/notes.txt"},
         {"mcopy", "-i", "{dir}/card.img", "{dir}/notes.txt", "::notes.txt"}});
    return fixture;
}

// This process's own copy of the card, mounted read-only through FUSE at "card", and a device
// table naming it (and an unmounted copy) as removable media; all gone at the end.
struct MountedCard {
    QTemporaryDir dir;
    QString skip;
    bool mounted = false;
    QString mountPoint() const { return dir.filePath("card"); }

    void make() {
        if (::geteuid() != 0) {
            skip = "needs root";
            return;
        }
        if (!QFile::exists("/dev/fuse")) {
            skip = "no FUSE";
            return;
        }
        if (const QString tool = testsupport::missingTool({"fusefat", "fusermount"});
            !tool.isEmpty()) {
            skip = tool + " is not installed";
            return;
        }
        const testsupport::BuiltFixture& image = cardImage();
        if (!image.error.isEmpty()) {
            skip = image.error;
            return;
        }
        for (const char* copy : {"card.img", "unmounted.img"})
            if (!QFile::copy(image.file("card.img"), dir.filePath(copy))) {
                skip = "cannot copy the card image";
                return;
            }
        QString why;
        QDir().mkpath(mountPoint());
        if (!testsupport::runTool("fusefat", {"-o", "ro", dir.filePath("card.img"), mountPoint()},
                                  &why)) {
            skip = why;
            return;
        }
        mounted = true;
        QFile table(dir.filePath("devices.ini"));
        if (!table.open(QIODevice::WriteOnly)) {
            skip = "cannot write the device table";
            return;
        }
        QTextStream(&table) << "[E]\npath=card.img\nmedia=removable\n"
                            << "[F]\npath=unmounted.img\nmedia=removable\n";
    }

    void remove() {
        if (mounted)
            testsupport::runTool("fusermount", {"-u", mountPoint()});
        mounted = false;
    }
};

MountedCard& card() {
    static MountedCard c;
    return c;
}

class CardEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(card().dir.isValid());
        card().make();
        qputenv(platform::kDeviceTableVariable,
                QFile::encodeName(card().dir.filePath("devices.ini")));
    }
    void TearDown() override { card().remove(); }
};

[[maybe_unused]] ::testing::Environment* const folderTreeEnvironment =
    ::testing::AddGlobalTestEnvironment(new CardEnvironment);

QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

TEST(FolderTreeOnMedia, FuseMountedCardFillsTheTree) {
    if (!card().skip.isEmpty())
        GTEST_SKIP() << card().skip.toStdString();
    const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
    ASSERT_EQ(volumes.volumes().size(), 1u);
    const platform::RemovableVolume& v = volumes.volumes()[0];
    EXPECT_EQ(v.mountPoint, card().mountPoint().toStdString());
    EXPECT_EQ(v.label, "TESTCARD");
    EXPECT_EQ(v.fileSystem, "FAT");
    EXPECT_FALSE(v.systemDisk);

    CFolderTreeDlg pane(nullptr, nullptr);
    CShellTreeCtrl& tree = pane.m_wndTree;
    ASSERT_TRUE(looktest::waitForVolumes(tree));
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* computer = tree.topLevelItem(0);
    EXPECT_EQ(childTexts(computer), QStringList({"TESTCARD (" + card().mountPoint() + ")"}));
    EXPECT_EQ(pane.GetSelectedPath(), card().mountPoint());

    QTreeWidgetItem* root = computer->child(0);
    ASSERT_NE(root, nullptr);
    tree.expandItem(root);
    // The hidden folder is there, the file is not.
    EXPECT_EQ(childTexts(root), QStringList({"DCIM", "MISC", "Private"}));
    ASSERT_TRUE(pane.SelectChild("DCIM", card().mountPoint()));
    EXPECT_EQ(pane.GetSelectedPath(), card().mountPoint() + "/DCIM");
    tree.expandItem(tree.currentItem());
    EXPECT_EQ(childTexts(tree.currentItem()), QStringList({"100CANON"}));
}

TEST(FolderTreeOnMedia, AFileSystemMountedInsideAVolumeIsLeftOut) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("stick/own")));
    ASSERT_TRUE(QDir().mkpath(dir.filePath("stick/other")));
    QString why;
    if (!testsupport::runTool("mount", {"-t", "tmpfs", "none", dir.filePath("stick/other")}, &why))
        GTEST_SKIP() << why.toStdString();
    platform::RemovableVolume stick;
    stick.source = dir.filePath("stick.img").toStdString();
    stick.mountPoint = dir.filePath("stick").toStdString();
    CFolderTreeDlg pane(nullptr, nullptr, [&] { return platform::RemovableVolumes({stick}); });
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    QTreeWidgetItem* root = pane.m_wndTree.topLevelItem(0)->child(0);
    ASSERT_NE(root, nullptr);
    pane.m_wndTree.expandItem(root);
    const QStringList shown = childTexts(root);
    testsupport::runTool("umount", {dir.filePath("stick/other")});
    EXPECT_EQ(shown, QStringList({"own"}));
}

}  // namespace
