// The folder tree over plain folders standing in for mounted removable volumes: what it shows
// (volumes, folders with hidden ones, links as links, never files), the order, refresh after the
// disk changed, the navigation the browser uses, and what a selection tells the browser.

#include "VolumeLooks.h"
#include "support/QtPrinters.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/app/tree/FolderTreeLink.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

using Kind = ShellItemData::Kind;

QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const QString& text) {
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
        if (item->child(i)->text(0) == text)
            return item->child(i);
    return nullptr;
}

// Two "volumes" in a temporary folder: CARD with folders, a hidden one, files and links, and
// an empty STICK; plus a folder outside both that a link points at.
class FolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* folder : {"card/DCIM/100CANON", "card/DCIM/101CANON", "card/.hidden",
                                   "card/b-folder", "card/Apple", "stick", "outside/secret"})
            ASSERT_TRUE(QDir().mkpath(dir.filePath(folder)));
        for (const char* file : {"card/photo.jpg", "card/DCIM/a.jpg", "outside/secret/keep.txt"}) {
            QFile f(dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("card/elsewhere")));
        ASSERT_TRUE(QFile::link(dir.filePath("card/photo.jpg"), dir.filePath("card/photo-link")));
        volumes = {volume("card", "CARD"), volume("stick", "")};
    }

    platform::RemovableVolume volume(const QString& folder, const std::string& label) const {
        platform::RemovableVolume v;
        v.source = dir.filePath(folder + ".img").toStdString();
        v.mountPoint = dir.filePath(folder).toStdString();
        v.label = label;
        return v;
    }

    CShellTreeCtrl::VolumeSource source() {
        return [this] { return platform::RemovableVolumes(volumes); };
    }

    QString card() const { return dir.filePath("card"); }
    QString cardName() const { return "CARD (" + card() + ")"; }
    QString stickName() const { return "Removable Disk (" + dir.filePath("stick") + ")"; }

    QTemporaryDir dir;
    std::vector<platform::RemovableVolume> volumes;
};

TEST_F(FolderTree, ShowsVolumesAndTheirFoldersSortedWithLinksAsLinks) {
    CFolderTreeDlg pane(nullptr, nullptr, source());
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    CShellTreeCtrl& tree = pane.m_wndTree;
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* computer = tree.topLevelItem(0);
    EXPECT_EQ(computer->text(0), "My Computer");
    EXPECT_EQ(CShellTreeCtrl::GetItemData(computer)->kind, Kind::Virtual);
    EXPECT_TRUE(computer->isExpanded());
    EXPECT_EQ(childTexts(computer), QStringList({cardName(), stickName()}));

    // The first volume is selected at start.
    EXPECT_EQ(tree.currentItem(), computer->child(0));
    EXPECT_EQ(pane.GetSelectedPath(), card());

    QTreeWidgetItem* cardNode = computer->child(0);
    tree.expandItem(cardNode);
    // Hidden folders too; no files, no link to a file; sorted ignoring case.
    EXPECT_EQ(childTexts(cardNode),
              QStringList({".hidden", "Apple", "b-folder", "DCIM", "elsewhere"}));
    QTreeWidgetItem* link = childNamed(cardNode, "elsewhere");
    ASSERT_NE(link, nullptr);
    const ShellItemData* linkData = CShellTreeCtrl::GetItemData(link);
    EXPECT_EQ(linkData->kind, Kind::Link);
    EXPECT_EQ(linkData->linkPath, card() + "/elsewhere");
    EXPECT_EQ(linkData->path, card());  // the browser lists the folder holding the link
    EXPECT_TRUE(tree.GetItemPath(link).isEmpty());
    // A link is never entered: expanding it reads nothing behind it.
    tree.expandItem(link);
    EXPECT_EQ(link->childCount(), 0);
    EXPECT_EQ(link->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);

    QTreeWidgetItem* dcim = childNamed(cardNode, "DCIM");
    ASSERT_NE(dcim, nullptr);
    EXPECT_EQ(dcim->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    EXPECT_EQ(dcim->childCount(), 0);  // read on first expansion
    tree.expandItem(dcim);
    EXPECT_EQ(childTexts(dcim), QStringList({"100CANON", "101CANON"}));
    EXPECT_EQ(tree.GetItemPath(dcim->child(1)), card() + "/DCIM/101CANON");
    // A folder without folders shows no expand button.
    EXPECT_EQ(childNamed(cardNode, "Apple")->childIndicatorPolicy(),
              QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TEST_F(FolderTree, WithoutVolumesNothingIsSelected) {
    volumes.clear();
    volumes.push_back(volume("gone", "GONE"));  // its mount point is not a folder
    CFolderTreeDlg pane(nullptr, nullptr, source());
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    ASSERT_EQ(pane.m_wndTree.topLevelItemCount(), 1);
    EXPECT_EQ(pane.m_wndTree.topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(pane.m_wndTree.currentItem(), nullptr);
    EXPECT_TRUE(pane.GetSelectedPath().isEmpty());
    EXPECT_FALSE(pane.CanGoUp());
    EXPECT_FALSE(pane.GoUp());
}

TEST_F(FolderTree, RefreshFollowsTheDiskAndKeepsExpandedFolders) {
    CFolderTreeDlg pane(nullptr, nullptr, source());
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    CShellTreeCtrl& tree = pane.m_wndTree;
    QTreeWidgetItem* computer = tree.topLevelItem(0);
    QTreeWidgetItem* cardNode = computer->child(0);
    tree.expandItem(cardNode);
    QTreeWidgetItem* dcim = childNamed(cardNode, "DCIM");
    tree.expandItem(dcim);
    QTreeWidgetItem* b = childNamed(cardNode, "b-folder");
    tree.expandItem(b);
    tree.collapseItem(b);  // expanded once, collapsed now

    ASSERT_TRUE(QDir(card() + "/Apple").removeRecursively());
    ASSERT_TRUE(QDir().mkpath(card() + "/Camera"));
    ASSERT_TRUE(QDir().mkpath(card() + "/DCIM/102CANON"));
    ASSERT_TRUE(QDir().mkpath(card() + "/b-folder/inner"));
    volumes.pop_back();        // the stick was pulled
    volumes[0].label.clear();  // the card was formatted with an empty label

    // As the browser refreshes the tree while a volume's folder is shown.
    FolderTreeLink(&pane).Refresh();
    ASSERT_TRUE(looktest::waitForVolumes(tree));
    EXPECT_EQ(childTexts(computer), QStringList({"Removable Disk (" + card() + ")"}));
    EXPECT_EQ(computer->child(0), cardNode);
    EXPECT_EQ(tree.currentItem(), cardNode);
    EXPECT_EQ(childTexts(cardNode),
              QStringList({".hidden", "b-folder", "Camera", "DCIM", "elsewhere"}));
    EXPECT_EQ(childNamed(cardNode, "DCIM"), dcim);
    EXPECT_TRUE(dcim->isExpanded());
    EXPECT_EQ(childTexts(dcim), QStringList({"100CANON", "101CANON", "102CANON"}));
    // The collapsed folder lost its children and reads them afresh when opened.
    EXPECT_EQ(b->childCount(), 0);
    EXPECT_EQ(b->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    tree.expandItem(b);
    EXPECT_EQ(childTexts(b), QStringList({"inner"}));
}

TEST_F(FolderTree, SelectionTellsTheBrowserWhichFolderToShow) {
    CFolderTreeDlg pane(nullptr, nullptr, source());
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    CShellTreeCtrl& tree = pane.m_wndTree;
    QSignalSpy folders(&pane, &CFolderTreeDlg::folderSelected);
    QSignalSpy shellFolders(&pane, &CFolderTreeDlg::shellFolderSelected);
    QTreeWidgetItem* computer = tree.topLevelItem(0);
    QTreeWidgetItem* cardNode = computer->child(0);

    // Double-click into DCIM, then a link: the link is not entered.
    ASSERT_TRUE(pane.SelectChild("DCIM", card()));
    EXPECT_EQ(pane.GetSelectedPath(), card() + "/DCIM");
    ASSERT_EQ(folders.count(), 1);
    EXPECT_EQ(folders.takeFirst().at(0).toString(), card() + "/DCIM");
    EXPECT_TRUE(pane.SelectChild("100CANON", card() + "/DCIM/"));
    EXPECT_FALSE(pane.SelectChild("nothing", card() + "/DCIM/100CANON"));
    EXPECT_FALSE(pane.SelectChild("dcim", card()));  // exact, case-sensitive

    // Up: to DCIM, to the volume, to My Computer (a shell folder), and no further.
    EXPECT_TRUE(pane.GoUp());
    EXPECT_EQ(pane.GetSelectedPath(), card() + "/DCIM");
    EXPECT_TRUE(pane.GoUp());
    EXPECT_EQ(tree.currentItem(), cardNode);
    EXPECT_TRUE(pane.CanGoUp());
    EXPECT_FALSE(pane.GoUp());  // no browser window is open to show My Computer
    EXPECT_EQ(tree.currentItem(), computer);
    EXPECT_TRUE(pane.GetSelectedPath().isEmpty());
    ASSERT_EQ(shellFolders.count(), 1);
    EXPECT_EQ(shellFolders.takeFirst().at(0).value<const ShellItemData*>(),
              CShellTreeCtrl::GetItemData(computer));
    EXPECT_FALSE(pane.CanGoUp());
    EXPECT_FALSE(pane.GoUp());

    // A link node shows the folder that holds it.
    folders.clear();
    tree.setCurrentItem(cardNode);
    EXPECT_FALSE(pane.SelectChild("elsewhere", card()));
    tree.setCurrentItem(childNamed(cardNode, "elsewhere"));
    ASSERT_EQ(folders.count(), 2);
    EXPECT_EQ(folders.at(1).at(0).toString(), card());
    EXPECT_TRUE(pane.GetSelectedPath().isEmpty());
}

TEST_F(FolderTree, AFolderReplacedByALinkHasNoPath) {
    CFolderTreeDlg pane(nullptr, nullptr, source());
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    ASSERT_TRUE(pane.SelectChild("b-folder", card()));
    ASSERT_TRUE(QDir(card() + "/b-folder").removeRecursively());
    ASSERT_TRUE(QFile::link(dir.filePath("outside"), card() + "/b-folder"));
    EXPECT_TRUE(pane.GetSelectedPath().isEmpty());
    // Refreshed, the node is a link node.
    QTreeWidgetItem* cardNode = pane.m_wndTree.topLevelItem(0)->child(0);
    pane.m_wndTree.RefreshItem(cardNode);
    QTreeWidgetItem* b = childNamed(cardNode, "b-folder");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(CShellTreeCtrl::GetItemData(b)->kind, Kind::Link);
}

TEST_F(FolderTree, DoubleClickOpensAWindowAndKeysNeverCloseThePane) {
    QDialog holder;
    auto* layout = new QVBoxLayout(&holder);
    auto* pane = new CFolderTreeDlg(&holder, nullptr, source());
    ASSERT_TRUE(looktest::waitForVolumes(pane->m_wndTree));
    layout->addWidget(pane);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    QSignalSpy opened(pane, &CFolderTreeDlg::newWindowRequested);
    CShellTreeCtrl& tree = pane->m_wndTree;
    const QRect rect = tree.visualItemRect(tree.currentItem());
    // A double click reaches a view as a press, a release and then the double click.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(opened.count(), 1);

    tree.setFocus();
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
        QTest::keyClick(&tree, key);
    EXPECT_TRUE(holder.isVisible());
    EXPECT_EQ(holder.result(), 0);
    EXPECT_TRUE(pane->isVisible());
}

}  // namespace
