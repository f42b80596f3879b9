// The started program's main window as a user walks it: My Computer lists every volume, a
// double click opens one, Up returns to My Computer and the Output panel shows the volume; the
// same by keyboard alone (Tab and F6 round the panes, Enter opens, Backspace goes up); and the
// radio mark of the current view style.

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include "StartedWiper.h"
#include "VolumeLooks.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/tree/CFolderTreeDlg.h"

namespace {

// Two "volumes" in a temporary folder for the frame's tree and browser: CARD with a folder
// DCIM holding a photo, and an unlabelled stick.
class BrowsingTest : public testing::Test {
protected:
    void SetUp() override {
        wiper_.Start();
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("card/DCIM")));
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("stick")));
        QFile photo(dir_.filePath("card/DCIM/a.jpg"));
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    }

    QString card() const { return dir_.filePath("card"); }
    QString stick() const { return dir_.filePath("stick"); }

    // The program's frame with its tree over the two volumes; the first one (CARD) is selected.
    CMainFrame* frameOverVolumes() {
        CMainFrame* frame = wiper_.frame;
        frame->resize(1000, 760);
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame));
        platform::RemovableVolume cardVolume, stickVolume;
        cardVolume.source = dir_.filePath("card.img").toStdString();
        cardVolume.mountPoint = card().toStdString();
        cardVolume.label = "CARD";
        stickVolume.source = dir_.filePath("stick.img").toStdString();
        stickVolume.mountPoint = stick().toStdString();
        const platform::RemovableVolumes volumes({cardVolume, stickVolume});
        CShellTreeCtrl& tree = frame->GetFolderTree()->m_wndTree;
        tree.SetVolumeSource([volumes] { return volumes; });
        tree.Initialize();
        EXPECT_TRUE(looktest::waitForVolumes(tree));
        QCoreApplication::processEvents();
        return frame;
    }

    static CDorvaneView* view(const CMainFrame& frame) {
        return frame.MDIGetActive()->GetActiveView();
    }
    static QStringList names(const CDorvaneView& view) {
        QStringList out;
        for (int row = 0; row < view.RowCount(); ++row)
            out << view.Text(row, 0);
        return out;
    }
    static QStringList outputRows(const CMainFrame& frame) {
        QStringList out;
        QTreeWidget* list = frame.GetOutputPanel()->list();
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            out << list->topLevelItem(row)->text(0);
        return out;
    }
    static int rowNamed(const CDorvaneView& view, const QString& name) {
        return static_cast<int>(names(view).indexOf(name));
    }

    QTemporaryDir dir_;
    StartedWiper wiper_;
};

// My Computer lists every volume; a click shows the volume in the Output panel, a double click
// opens it, and Up returns to My Computer with its volumes.
TEST_F(BrowsingTest, MyComputerListsTheVolumesWhichOpenAndUpReturnsToIt) {
    auto frame = frameOverVolumes();
    CShellTreeCtrl& tree = frame->GetFolderTree()->m_wndTree;
    const QStringList volumes{"CARD (" + card() + ")", "Removable Disk (" + stick() + ")"};
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), card());

    tree.setCurrentItem(tree.FirstAncestorNode());
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.currentItem()->text(0), "My Computer");
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), QString());
    CDorvaneView* list = view(*frame);
    EXPECT_EQ(names(*list), volumes);

    list->OnItemClick(rowNamed(*list, volumes[0]));
    const QStringList output = outputRows(*frame);
    ASSERT_GE(output.size(), 4) << qPrintable(output.join('|'));
    EXPECT_EQ(output[1], "Name :card");
    EXPECT_EQ(output[2], "Type :Folder");
    EXPECT_EQ(output[3], "Location :" + dir_.path());

    list->OnItemDblClk(rowNamed(*list, volumes[0]));
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.currentItem()->text(0), volumes[0]);
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), card());
    EXPECT_EQ(names(*list), QStringList{"DCIM"});
    EXPECT_EQ(outputRows(*frame).value(1), card());

    frame->OnIdleUpdate();
    ASSERT_FALSE(frame->CommandActions(32783).isEmpty());
    EXPECT_TRUE(frame->CommandActions(32783).front()->isEnabled());
    frame->OnCommand(32783);
    QCoreApplication::processEvents();
    EXPECT_EQ(tree.currentItem(), tree.FirstAncestorNode());
    EXPECT_EQ(names(*list), volumes);
}

// Keyboard alone: Tab and F6 go round tree, list and Output panel (Shift for the other way),
// Enter opens the folder chosen in the list and Backspace goes up, in the list and in the tree.
TEST_F(BrowsingTest, KeyboardReachesEveryPaneOpensFoldersAndGoesUp) {
    auto frame = frameOverVolumes();
    CShellTreeCtrl& tree = frame->GetFolderTree()->m_wndTree;
    QWidget* listControl = view(*frame)->ListControl();
    QWidget* output = frame->GetOutputPanel()->list();
    tree.setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), &tree);

    const auto press = [](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        return focus;
    };
    EXPECT_EQ(press(Qt::Key_Tab), listControl);
    EXPECT_EQ(press(Qt::Key_Tab), output);
    EXPECT_EQ(press(Qt::Key_Tab), &tree);
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), output);
    EXPECT_EQ(press(Qt::Key_Backtab, Qt::ShiftModifier), listControl);
    EXPECT_EQ(press(Qt::Key_F6), output);
    EXPECT_EQ(press(Qt::Key_F6), &tree);
    EXPECT_EQ(press(Qt::Key_F6), listControl);
    EXPECT_EQ(press(Qt::Key_F6, Qt::ShiftModifier), &tree);
    EXPECT_EQ(press(Qt::Key_F6, Qt::ShiftModifier), output);

    // The card's root lists DCIM; Home and Enter open it.
    EXPECT_EQ(press(Qt::Key_F6, Qt::ShiftModifier), listControl);
    press(Qt::Key_Home);
    press(Qt::Key_Return);
    const QString dcim = card() + "/DCIM";
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), dcim);
    EXPECT_EQ(names(*view(*frame)), QStringList{"a.jpg"});
    // The keyboard stays in the list: Down goes to the photo (the Output panel shows it), not
    // the tree to another folder.
    EXPECT_EQ(QApplication::focusWidget(), view(*frame)->ListControl());
    press(Qt::Key_Down);
    EXPECT_EQ(outputRows(*frame).value(1), "Name :a.jpg");
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), dcim);

    // Backspace in the list goes up to the card and keeps the list; in the tree up to My
    // Computer.
    EXPECT_EQ(press(Qt::Key_Backspace), view(*frame)->ListControl());
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), card());
    press(Qt::Key_Down);
    EXPECT_EQ(frame->MDIGetActive()->GetActiveDocument()->GetPath(), card());
    tree.setFocus();
    EXPECT_EQ(press(Qt::Key_Backspace), &tree);
    EXPECT_EQ(tree.currentItem(), tree.FirstAncestorNode());
    EXPECT_EQ(view(*frame)->RowCount(), 2);
}

// The view styles of the View menu are one radio group; the current style has the mark.
TEST_F(BrowsingTest, TheCurrentViewStyleCarriesTheRadioMark) {
    CMainFrame* frame = frameOverVolumes();
    frame->OnIdleUpdate();
    for (const int style : {32778, 32779, 32780}) {
        frame->OnCommand(style);
        frame->OnIdleUpdate();
        for (QAction* action : frame->CommandActions(style)) {
            ASSERT_NE(action->actionGroup(), nullptr);
            EXPECT_TRUE(action->actionGroup()->isExclusive());
            EXPECT_TRUE(action->isChecked()) << style;
            for (QAction* other : action->actionGroup()->actions())
                EXPECT_EQ(other->isChecked(), other == action) << style;
        }
    }
}

}  // namespace
