// The main window of the wiping program offscreen: panel sizes and bar state kept across a
// restart, a damaged bar state ignored, the minimum size, the status panes, the commands, the
// browser windows, and the windows a running wipe uses.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "platform/desktop/IniProfile.h"
#include "support/FreshConfigHome.h"
#include "support/GermanResourcesInForce.h"
#include "support/ModalPrompts.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/dialogs/DialogTexts.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/frame/CResizableBar.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/ResourceSetModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

using platform::PromptRequest;
using platform::PromptResult;

class MainFrameTest : public testsupport::FreshConfigHome {
protected:
    void SetUp() override {
        FreshConfigHome::SetUp();
        // FreshConfigHome::SetUp runs before the profile file is opened. The engine is given both
        // the profile and session_, and later tests change session_ directly and expect the frame
        // to follow.
        profile_ = std::make_unique<platform::IniProfile>(platform::skarvelProfileFile());
        engine_ = std::make_unique<CWipeEngine>(*profile_, session_);
    }

    // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros can only be used in
    // functions returning void. The size, the wait for activation and the event flush let the dock
    // sizes settle before a test reads them.
    std::unique_ptr<CMainFrame> shownFrame() {
        auto frame = std::make_unique<CMainFrame>(nullptr, engine_.get(), profile_.get());
        EXPECT_TRUE(frame->Created()) << frame->CreateError().toStdString();
        frame->resize(1000, 760);
        frame->show();
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        QCoreApplication::processEvents();
        return frame;
    }

    int stored(const QString& section, const QString& entry) {
        // The default of -1 lets a test tell an entry that was never written apart from any stored
        // size.
        return profile_->GetProfileInt(section, entry, -1);
    }

    // Declared before the profile and the engine, so it is destroyed after both of them. The
    // engine is destroyed first, while the objects it was given still exist.
    SessionMethod session_;
    std::unique_ptr<platform::IniProfile> profile_;
    std::unique_ptr<CWipeEngine> engine_;
};

TEST_F(MainFrameTest, PanelSizesAndBarStateSurviveARestart) {
    {
        // The inner scope destroys the first frame before the profile is read, so the values
        // checked below are exactly those written by close().
        auto frame = shownFrame();
        frame->resizeDocks({frame->LeftBar()}, {300}, Qt::Horizontal);
        frame->resizeDocks({frame->BottomBar()}, {150}, Qt::Vertical);
        QCoreApplication::processEvents();
        frame->OnCommand(CMainFrame::kStatusBarId);  // hides the status bar
        ASSERT_TRUE(frame->close());
    }
    // The left bar is docked on a vertical side, so its width is stored as sizeVertCX. The bottom
    // bar's height is stored as sizeHorzCY.
    EXPECT_EQ(stored("LeftBarState-SCBar-0", "sizeVertCX"), 300);
    EXPECT_EQ(stored("BottomBarState-SCBar-0", "sizeHorzCY"), 150);
    // Every stored size of the bottom bar meets the floor of 32, including those for sides it
    // never docked on.
    for (const char* key :
         {"sizeHorzCX", "sizeHorzCY", "sizeVertCX", "sizeVertCY", "sizeFloatCX", "sizeFloatCY"})
        EXPECT_GE(stored("BottomBarState-SCBar-0", key), 32) << key;
    EXPECT_EQ(stored("MainWnd", "WndState"), 1);

    // A second frame reading the same profile must bring back both sizes, both sides and the
    // hidden status bar.
    auto frame = shownFrame();
    EXPECT_EQ(frame->LeftBar()->width(), 300);
    EXPECT_EQ(frame->BottomBar()->height(), 150);
    EXPECT_EQ(frame->LeftBar()->DockBarId(), CResizableBar::kDockLeft);
    EXPECT_EQ(frame->BottomBar()->DockBarId(), CResizableBar::kDockBottom);
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_FALSE(frame->LeftBar()->isHidden());
}

TEST_F(MainFrameTest, StoredBarStateRestoresSideAndVisibility) {
    {
        // Three frames are opened in turn. The first moves the left bar to the right side and
        // hides the bottom panel through its command. The second checks the restore and then
        // floats the left bar. The third checks the floating geometry.
        auto frame = shownFrame();
        frame->addDockWidget(Qt::RightDockWidgetArea, frame->LeftBar());
        frame->OnBottomPanel();
        ASSERT_TRUE(frame->close());
    }
    {
        auto frame = shownFrame();
        EXPECT_EQ(frame->LeftBar()->DockBarId(), CResizableBar::kDockRight);
        EXPECT_TRUE(frame->BottomBar()->isHidden());
        // The menu's check item takes its state from the restored bar, not from a default.
        EXPECT_FALSE(frame->CommandActions(CMainFrame::kBottomPanelId).front()->isChecked());
        frame->LeftBar()->setFloating(true);
        frame->LeftBar()->setGeometry(40, 50, 230, 310);
        QCoreApplication::processEvents();
        ASSERT_TRUE(frame->close());
    }
    auto frame = shownFrame();
    ASSERT_TRUE(frame->LeftBar()->isFloating());
    EXPECT_EQ(frame->LeftBar()->size(), QSize(230, 310));
    EXPECT_EQ(frame->LeftBar()->pos(), QPoint(40, 50));
}

TEST_F(MainFrameTest, ABarStateNamingUnknownBarsOrDockBarsIsIgnored) {
    struct Case {
        int id;
        int docking;
    };
    // Each case lists two bars whose second entry names an unknown bar (12345), an unknown dock
    // bar (4711) or id 0. The whole stored state is then ignored, including Bar0's order to hide
    // the bottom panel, so every bar keeps its default side and visibility. The same keys are
    // overwritten on each pass.
    for (const Case c :
         {Case{12345, CResizableBar::kDockRight}, Case{CMainFrame::kLeftPanelId, 4711},
          Case{0, CResizableBar::kDockRight}}) {
        profile_->WriteProfileInt("LeftBarState-Summary", "Bars", 2);
        profile_->WriteProfileInt("LeftBarState-Bar0", "BarID", CMainFrame::kBottomPanelId);
        profile_->WriteProfileInt("LeftBarState-Bar0", "Visible", 0);
        profile_->WriteProfileInt("LeftBarState-Bar1", "BarID", c.id);
        profile_->WriteProfileInt("LeftBarState-Bar1", "Docking", c.docking);
        auto frame = shownFrame();
        EXPECT_EQ(frame->LeftBar()->DockBarId(), CResizableBar::kDockLeft) << c.id;
        EXPECT_FALSE(frame->BottomBar()->isHidden()) << c.id;
        EXPECT_EQ(frame->BottomBar()->DockBarId(), CResizableBar::kDockBottom) << c.id;
    }
    // A count no frame of ours writes is a damaged profile.
    profile_->WriteProfileInt("LeftBarState-Summary", "Bars", 100000000);
    // Bar1 now names a real bar, so the count is the only damage. The bottom bar staying visible
    // shows that Bar0's Visible 0 was not applied.
    profile_->WriteProfileInt("LeftBarState-Bar1", "BarID", CMainFrame::kLeftPanelId);
    auto frame = shownFrame();
    EXPECT_FALSE(frame->BottomBar()->isHidden());
}

TEST_F(MainFrameTest, DefaultSizesComeFromThePaneAndStoredSizesNeverGoBelow32) {
    auto frame = shownFrame();
    // The defaults come from the folder tree dialog's size in pixels. The vertical width is tree
    // width + 9 - 70 and the horizontal height is tree height + 9 - 50; a tree 300 wide gives a
    // left bar 239 wide.
    const QSize tree =
        DialogTexts(skarvel::res::IDD_FOLDER_TREE).pixelSize(*frame->LeftBar()->widget());
    ASSERT_TRUE(tree.isValid());
    EXPECT_EQ(frame->LeftBar()->m_sizeVert.width(), tree.width() + 9 - 70);
    EXPECT_EQ(frame->LeftBar()->m_sizeHorz.height(), tree.height() + 9 - 50);
    EXPECT_EQ(frame->LeftBar()->width(), tree.width() + 9 - 70);

    profile_->WriteProfileInt("LeftBarState-SCBar-0", "sizeVertCX", 10);
    profile_->WriteProfileInt("LeftBarState-SCBar-0", "sizeHorzCY", -5);
    profile_->WriteProfileInt("LeftBarState-SCBar-0", "sizeFloatCX", 260);
    // A fresh bar loads the keys just written. 10 and -5 are raised to 32 and 260 is kept.
    // Dimensions never written come out as 200.
    CResizableBar bar;
    bar.LoadState(*profile_, "LeftBarState");
    EXPECT_EQ(bar.m_sizeVert, QSize(32, 200));
    EXPECT_EQ(bar.m_sizeHorz, QSize(200, 32));
    EXPECT_EQ(bar.m_sizeFloat, QSize(260, 200));
}

TEST_F(MainFrameTest, PanelsCannotBeMadeSmallerThan32) {
    auto frame = shownFrame();
    // Both resize requests ask for 5 pixels, and each bar stops at 32.
    frame->resizeDocks({frame->LeftBar()}, {5}, Qt::Horizontal);
    frame->resizeDocks({frame->BottomBar()}, {5}, Qt::Vertical);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->LeftBar()->width(), 32);
    EXPECT_EQ(frame->BottomBar()->height(), 32);
}

TEST_F(MainFrameTest, ShrinkingStopsAt680By515) {
    auto frame = shownFrame();
    // The request for 200 by 100 is clamped to the frame's minimum size.
    frame->resize(200, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->size(), QSize(680, 515));
}

TEST_F(MainFrameTest, StatusPanesShowTheMethodInForceAndTheLitLockKeys) {
    auto frame = shownFrame();
    const auto pane = [&](int id) {
        // Each status pane is a QLabel whose object name is its numeric id.
        return frame->statusBar()->findChild<QLabel*>(QString::number(id))->text();
    };
    // Before anything is set, the pane shows the name the engine gives for -1.
    EXPECT_EQ(pane(61446), "Delete Type: " + engine_->GetMethodName(-1));
    ASSERT_TRUE(engine_->SetDefaultMethod(5));
    // Panes are refreshed only by OnIdleUpdate, so every change below is followed by a call to it.
    frame->OnIdleUpdate();
    EXPECT_EQ(pane(61446), "Delete Type: " + engine_->GetMethodName(5));
    // A method chosen for this run only is the one the next wipe uses: the pane shows it.
    session_.m_bSessionMethod = true;
    // While the session flag is set, method 12 wins over the default method 5. Clearing the flag
    // brings 5 back.
    session_.m_nSessionMethod = 12;
    frame->OnIdleUpdate();
    EXPECT_EQ(pane(61446), "Delete Type: " + engine_->GetMethodName(12));
    session_.m_bSessionMethod = false;
    frame->OnIdleUpdate();
    EXPECT_EQ(pane(61446), "Delete Type: " + engine_->GetMethodName(5));

    QTemporaryDir leds;
    // Each lock key is read from a folder under the root, named for its key and holding a
    // brightness file. "1\n" counts as lit and "0\n" as dark. The third pane has no folder at all
    // and shows empty text, like the unlit key.
    ASSERT_TRUE(QDir(leds.path()).mkpath("input3::capslock"));
    ASSERT_TRUE(QDir(leds.path()).mkpath("input3::numlock"));
    const auto light = [&](const char* led, const char* value) {
        QFile file(leds.filePath(QString(led) + "/brightness"));
        // An ASSERT failure inside the lambda returns only from the lambda, and the test goes on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(value);
    };
    light("input3::capslock", "1\n");
    light("input3::numlock", "0\n");
    frame->SetLockKeyRoot(leds.path());
    frame->OnIdleUpdate();
    EXPECT_EQ(pane(59137), "CAP");
    EXPECT_EQ(pane(59138), "");
    EXPECT_EQ(pane(59139), "");
}

TEST_F(MainFrameTest, MenusKeysAndToolbarsRunOneHandlerPerCommand) {
    auto frame = shownFrame();
    EXPECT_EQ(frame->windowTitle(), "Tembrix Skarvel 3.0");
    QStringList titles;
    for (QAction* action : frame->menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"&Action Menu", "&View", "&Help"}));

    // Delete: a menu entry, a toolbar button and Ctrl+D; greyed until someone handles it.
    const QList<QAction*> deletes = frame->CommandActions(32773);
    ASSERT_EQ(deletes.size(), 3);
    for (QAction* action : deletes)
        EXPECT_FALSE(action->isEnabled());
    int runs = 0;
    frame->SetCommandHandler(32773, {[&] { ++runs; }, {}, {}});
    frame->OnIdleUpdate();
    for (QAction* action : deletes) {
        EXPECT_TRUE(action->isEnabled());
        action->trigger();
    }
    // Each trigger runs the single handler once, and the key press is the fourth run.
    EXPECT_EQ(runs, 3);
    QTest::keyClick(frame.get(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(runs, 4);

    // Left Panel: a check item that follows the bar.
    QAction* left = frame->CommandActions(CMainFrame::kLeftPanelId).front();
    EXPECT_TRUE(left->isChecked());
    // Triggering the check item hides the bar, and the next idle update clears the check to match.
    left->trigger();
    frame->OnIdleUpdate();
    EXPECT_TRUE(frame->LeftBar()->isHidden());
    EXPECT_FALSE(left->isChecked());

    // View Options drops down menu 150, loaded as it opens.
    auto* toolBar = frame->findChild<QToolBar*>("128");
    ASSERT_TRUE(toolBar);
    EXPECT_EQ(toolBar->actions().size(), 5);
    for (QAction* action : toolBar->actions())
        EXPECT_FALSE(action->icon().isNull()) << qPrintable(action->text());
    EXPECT_EQ(frame->BottomBar()->widget(), frame->GetOutputPanel());
    EXPECT_EQ(frame->LeftBar()->widget(), frame->GetFolderTree());
    auto* options =
        qobject_cast<QToolButton*>(toolBar->widgetForAction(frame->CommandActions(32782).front()));
    ASSERT_TRUE(options && options->menu());
    // The menu is filled only when aboutToShow fires, so the signal is invoked by name before its
    // entries are read.
    QMetaObject::invokeMethod(options->menu(), "aboutToShow");
    QStringList entries;
    for (QAction* action : options->menu()->actions())
        entries << action->objectName();
    EXPECT_EQ(entries, QStringList({"59393", "32771", "32772"}));
    // The second entry, 32771, shows the left bar that was hidden earlier in this test.
    options->menu()->actions().at(1)->trigger();
    EXPECT_FALSE(frame->LeftBar()->isHidden());
}

TEST_F(MainFrameTest, BrowserWindowsOpenMaximisedWithTheTreeFolder) {
    auto frame = shownFrame();
    auto* mdi = frame->findChild<QMdiArea*>("MDIClient");
    // The frame starts with one browser window, and OnFileNew adds a second that becomes the
    // active one.
    ASSERT_EQ(mdi->subWindowList().size(), 1);
    CChildFrame* second = frame->OnFileNew();
    ASSERT_TRUE(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(mdi->subWindowList().size(), 2);
    EXPECT_EQ(frame->MDIGetActive(), second);
    EXPECT_TRUE(second->isMaximized());
    EXPECT_EQ(second->GetActiveDocument()->GetTitle(), "Tembrix Skarvel 3.0");
    EXPECT_EQ(second->GetActiveDocument()->GetPath(), QString());

    QStringList listed;
    // SetPath emits pathChanged synchronously and exactly once, so the list holds a single path as
    // soon as the call returns.
    QObject::connect(second->GetActiveDocument(), &CDorvaneDoc::pathChanged,
                     [&](const QString& path) { listed << path; });
    second->GetActiveDocument()->SetPath("/media/card/DCIM");
    EXPECT_EQ(listed, QStringList("/media/card/DCIM"));
    // showNormal does not un-maximise it; the window returns to the maximised state.
    second->showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(second->isMaximized());
}

TEST_F(MainFrameTest, WindowsARunningWipeUsesCannotBeClosed) {
    auto frame = shownFrame();
    CChildFrame* source = frame->MDIGetActive();
    QPointer<CChildFrame> other = frame->OnFileNew();
    // QPointer clears itself when its object is deleted, which lets the test see whether a close
    // actually destroyed the window.
    QPointer<CChildFrame> guarded = source;
    frame->SetWipeRunning(true, source);

    QStringList told;
    // While this object lives, every prompt is recorded and answered with Ok instead of opening a
    // modal dialog.
    testsupport::ScopedModalPrompts prompts([&](const PromptRequest& request) {
        told << request.text;
        return PromptResult::Ok;
    });
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(source->close());
    QCoreApplication::processEvents();
    EXPECT_FALSE(guarded.isNull());
    // One prompt for the refused frame close and one for the refused source close.
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.front().startsWith("A wipe is still running"));
    // Nothing was stored for a close that did not happen.
    EXPECT_EQ(stored("MainWnd", "WndState"), -1);

    EXPECT_TRUE(other->close());  // not used by the wipe
    // Closed windows are deleted through posted DeferredDelete events, which are flushed here
    // before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(other.isNull());

    // Once the wipe is marked as ended, both closes succeed and no further prompt appears.
    frame->SetWipeRunning(false);
    EXPECT_TRUE(source->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guarded.isNull());
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(told.size(), 2);
}

// A wipe holding the program's wipe slot keeps the main window and every browser window open,
// whoever started it.
TEST_F(MainFrameTest, AWipeHoldingTheSlotKeepsTheWindowsOpen) {
    auto frame = shownFrame();
    QPointer<CChildFrame> child = frame->MDIGetActive();
    int told = 0;
    testsupport::ScopedModalPrompts prompts([&](const PromptRequest&) {
        ++told;
        return PromptResult::Ok;
    });
    {
        // The frame is never told about this wipe through SetWipeRunning, yet it refuses both
        // closes while the slot is held. When the slot leaves the scope, closing works again
        // without a prompt.
        WipeSlot slot;
        ASSERT_TRUE(slot.Held());
        EXPECT_FALSE(frame->close());
        EXPECT_FALSE(child->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(child.isNull());
        EXPECT_EQ(told, 2);
    }
    EXPECT_TRUE(child->close());
    EXPECT_TRUE(frame->close());
    EXPECT_EQ(told, 2);
}

TEST_F(MainFrameTest, APanelMovedToAnotherSideTakesItsSizeForThatSide) {
    auto frame = shownFrame();
    CResizableBar* left = frame->LeftBar();
    // The bar's horizontal height is read before the move, so it can be compared after the bar
    // docks at the bottom.
    const int height = left->m_sizeHorz.height();
    frame->resizeDocks({left}, {260}, Qt::Horizontal);
    QCoreApplication::processEvents();
    frame->addDockWidget(Qt::BottomDockWidgetArea, left, Qt::Horizontal);
    QCoreApplication::processEvents();
    EXPECT_EQ(left->DockBarId(), CResizableBar::kDockBottom);
    EXPECT_EQ(left->height(), height);
    frame->addDockWidget(Qt::LeftDockWidgetArea, left);
    QCoreApplication::processEvents();
    // Back on the left side, the bar takes the width it had there before the move.
    EXPECT_EQ(left->width(), 260);
}

// The resources in force give the menus, toolbars, keys and status panes; a module that lacks
// what the frame needs makes the frame fail with the reason.
TEST_F(MainFrameTest, TheResourcesInForceBuildTheFrame) {
    // A copy of the built-in set with three edits. The command string's parts are separated by
    // newlines, and the toolbar caption is the part after the last one, "Löschen".
    skarvel::ResourceSet translated = skarvel::builtinResources().resources();
    translated.menus[129].entries.front().text = "&Aktionen";
    translated.strings[32773] = "\nDatei löschen\nLöschen";
    translated.accelerators[128].entries.front().key = "Ctrl+E";
    {
        const skarvel::ResourceSetModule module(translated);
        // The module is declared before the handle, so it outlives the handle that keeps it in
        // force for this scope.
        const skarvel::ScopedResourceHandle inForce(module);
        auto frame = shownFrame();
        EXPECT_EQ(frame->menuBar()->actions().front()->text(), "&Aktionen");
        QStringList captions;
        for (QAction* action : frame->findChild<QToolBar*>("128")->actions())
            captions << action->text();
        EXPECT_TRUE(captions.contains(QString::fromUtf8("Löschen")));
        int runs = 0;
        frame->SetCommandHandler(32773, {[&] { ++runs; }, {}, {}});
        frame->OnIdleUpdate();
        QTest::keyClick(frame.get(), Qt::Key_E, Qt::ControlModifier);
        EXPECT_EQ(runs, 1);
    }
    struct Case {
        const char* what;
        void (*damage)(skarvel::ResourceSet&);
    };
    const Case cases[] = {
        {"toolbar 128", [](skarvel::ResourceSet& set) { set.toolbars.erase(128); }},
        {"toolbar 184", [](skarvel::ResourceSet& set) { set.toolbars.erase(184); }},
        {"pane 61446", [](skarvel::ResourceSet& set) { set.strings.erase(61446); }},
        {"NUM", [](skarvel::ResourceSet& set) { set.strings.erase(59138); }},
    };
    // Each case removes one resource the frame needs. Construction then fails with a reason, opens
    // no browser window, and the frame still closes.
    for (const Case& c : cases) {
        skarvel::ResourceSet damaged = skarvel::builtinResources().resources();
        c.damage(damaged);
        const skarvel::ResourceSetModule module(damaged);
        const skarvel::ScopedResourceHandle inForce(module);
        CMainFrame frame(nullptr, engine_.get(), profile_.get());
        EXPECT_FALSE(frame.Created()) << c.what;
        EXPECT_FALSE(frame.CreateError().isEmpty()) << c.what;
        EXPECT_EQ(frame.MDIGetActive(), nullptr) << c.what;
        EXPECT_TRUE(frame.close()) << c.what;
    }
    // No failed frame stored a bar state, and neither did the frame in the earlier scope, which
    // was never closed.
    EXPECT_EQ(stored("LeftBarState-Summary", "Bars"), -1);
}

void saveShot(CMainFrame& frame, const char* name) {
    const QImage image = frame.grab().toImage();
    // ASSERT in this void helper returns only from the helper, and the calling test goes on.
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEMBRIX_BINARY_DIR "/") + QLatin1String(name)));
}

TEST_F(MainFrameTest, Screenshot) {
    saveShot(*shownFrame(), "wiper-main.png");
}

// With the German library in force the menus, toolbar captions and status texts are German,
// the method pane's label too.
TEST_F(MainFrameTest, GermanMainWindow) {
    GermanResourcesInForce german;
    ASSERT_TRUE(german.loaded()) << qPrintable(german.error());
    // The program makes its engine once the language is in force.
    engine_ = std::make_unique<CWipeEngine>(*profile_, session_);
    auto frame = shownFrame();
    EXPECT_EQ(frame->menuBar()->actions().front()->text(), "&Aktion");
    QStringList captions;
    for (QAction* action : frame->findChild<QToolBar*>("128")->actions())
        captions << action->text();
    EXPECT_TRUE(captions.contains(QString::fromUtf8("L\u00f6schen")))
        << qPrintable(captions.join('|'));
    EXPECT_TRUE(frame->statusBar()->findChild<QLabel*>("61446")->text().startsWith(
        QString::fromUtf8("L\u00f6schmethode: ")));
    // Ctrl+L reaches Custom Delete through the German menu as well as the key.
    EXPECT_EQ(frame->CommandActions(32776).size(), 2);
    saveShot(*frame, "wiper-main-de.png");
}

}  // namespace
