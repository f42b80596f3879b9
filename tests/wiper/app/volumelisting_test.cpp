// The removable volumes reach the started program's windows from a look on a thread of its own:
// the windows stay as they are while it runs and fill when it arrives, a Refresh while one runs
// is served by a later look, and a window closed meanwhile is left alone by it. One Refresh
// brings the folder tree and the list up to date whatever is selected; a selected card that is
// gone leaves the selection on My Computer, never on another card.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "StartedWiper.h"
#include "VolumeLooks.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// The made-up machine's volumes as a look reads them, from the look's own thread; hold() keeps
// the looks waiting (after each has read the volumes) until release().
class Machine {
public:
    void set(std::vector<platform::RemovableVolume> volumes) {
        const std::lock_guard<std::mutex> lock(mutex_);
        volumes_ = std::move(volumes);
    }
    void hold() {
        const std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        released_.notify_all();
    }
    int looks() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return looks_;
    }
    static CShellTreeCtrl::VolumeSource source(const std::shared_ptr<Machine>& machine) {
        return [machine] {
            std::unique_lock<std::mutex> lock(machine->mutex_);
            ++machine->looks_;
            const std::vector<platform::RemovableVolume> seen = machine->volumes_;
            machine->released_.wait(lock, [&] { return !machine->held_; });
            return platform::RemovableVolumes(seen);
        };
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    std::vector<platform::RemovableVolume> volumes_;
    bool held_ = false;
    int looks_ = 0;
};

QStringList childTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
        texts << item->child(i)->text(0);
    return texts;
}

// Two cards in a temporary folder (CARD with DCIM and a photo, STICK with a text file) and the
// program started over a machine that has none mounted yet.
class VolumeListingTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("card/DCIM")));
        ASSERT_TRUE(QDir().mkpath(dir_.filePath("stick")));
        write("card/photo.jpg");
        write("card/DCIM/IMG_0001.JPG");
        write("stick/notes.txt");
        wiper_.Start();
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        tree().SetVolumeSource(Machine::source(machine_));
        tree().Initialize();
        ASSERT_TRUE(looktest::waitForVolumes(tree()));
    }
    void TearDown() override { machine_->release(); }

    void write(const QString& name) {
        QFile f(dir_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    platform::RemovableVolume volume(const char* folder, const char* label) const {
        platform::RemovableVolume v;
        v.source = dir_.filePath(QString::fromLatin1(folder) + ".img").toStdString();
        v.mountPoint = dir_.filePath(QString::fromLatin1(folder)).toStdString();
        v.label = label;
        return v;
    }
    platform::RemovableVolume card() const { return volume("card", "CARD"); }
    platform::RemovableVolume stick() const { return volume("stick", "STICK"); }
    QString nameOf(const platform::RemovableVolume& v) const {
        return QString::fromStdString(v.label) + " (" + QString::fromStdString(v.mountPoint) + ")";
    }

    CShellTreeCtrl& tree() const { return wiper_.frame->GetFolderTree()->m_wndTree; }
    QTreeWidgetItem* computer() const { return tree().FirstAncestorNode(); }
    CChildFrame* window() const { return wiper_.frame->MDIGetActive(); }
    QStringList listed() const {
        QStringList names;
        const CDorvaneView* view = window()->GetActiveView();
        for (int row = 0; row < view->RowCount(); ++row)
            names << view->Text(row, 0);
        return names;
    }
    QString selectedText() const {
        return tree().currentItem() != nullptr ? tree().currentItem()->text(0) : QString();
    }
    void refresh() {
        wiper_.frame->OnCommand(res::ID_REFRESH);
        ASSERT_TRUE(looktest::waitForVolumes(tree()));
        QCoreApplication::processEvents();
    }

    QTemporaryDir dir_;
    std::shared_ptr<Machine> machine_ = std::make_shared<Machine>();
    StartedWiper wiper_;
};

// The look is held: Refresh returns at once, the windows show what they had; a second Refresh
// after another card came is served by a look after the first. Released, tree and list fill.
TEST_F(VolumeListingTest, TheTreeAndTheListFillWhenTheListingArrives) {
    ASSERT_EQ(computer()->childCount(), 0);
    ASSERT_EQ(tree().currentItem(), nullptr);
    const int before = machine_->looks();
    machine_->set({card()});
    machine_->hold();
    wiper_.frame->OnCommand(res::ID_REFRESH);
    ASSERT_TRUE(looktest::waitFor([&] { return machine_->looks() == before + 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(tree().ListingPending());
    EXPECT_EQ(computer()->childCount(), 0);
    EXPECT_TRUE(listed().isEmpty());

    machine_->set({card(), stick()});
    wiper_.frame->OnCommand(res::ID_REFRESH);
    wiper_.frame->OnCommand(res::ID_REFRESH);
    machine_->release();
    ASSERT_TRUE(looktest::waitForVolumes(tree()));
    QCoreApplication::processEvents();

    EXPECT_EQ(machine_->looks(), before + 2) << "the Refreshes meanwhile share one later look";
    EXPECT_EQ(childTexts(computer()), QStringList({nameOf(card()), nameOf(stick())}));
    EXPECT_EQ(selectedText(), nameOf(card()));
    EXPECT_EQ(window()->GetActiveDocument()->GetPath(), dir_.filePath("card"));
    EXPECT_EQ(listed(), QStringList({"DCIM", "photo.jpg"}));
}

// The program ends while a look runs: what the look finds later goes nowhere.
TEST_F(VolumeListingTest, AWindowClosedWhileALookRunsIsLeftAlone) {
    const int before = machine_->looks();
    machine_->set({card()});
    machine_->hold();
    wiper_.frame->OnCommand(res::ID_REFRESH);
    ASSERT_TRUE(looktest::waitFor([&] { return machine_->looks() == before + 1; }));
    wiper_.Stop();
    machine_->release();
    // The look's end reaches the event loop, which finds no window to hand it to.
    QTest::qWait(100);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(machine_->looks(), before + 1);
}

// The selected card goes away for a moment (a wipe locks it) and comes back: it is selected
// again, unless the user chose another node meanwhile.
TEST_F(VolumeListingTest, ASelectedCardThatComesBackIsSelectedAgain) {
    machine_->set({card(), stick()});
    refresh();
    QTreeWidgetItem* stickNode = computer()->child(1);
    ASSERT_EQ(stickNode->text(0), nameOf(stick()));
    tree().setCurrentItem(stickNode);
    QCoreApplication::processEvents();

    machine_->set({card()});
    refresh();
    EXPECT_EQ(tree().currentItem(), computer());
    EXPECT_EQ(listed(), QStringList{nameOf(card())});
    machine_->set({card(), stick()});
    refresh();
    EXPECT_EQ(selectedText(), nameOf(stick()));
    EXPECT_EQ(window()->GetActiveDocument()->GetPath(), dir_.filePath("stick"));
    EXPECT_EQ(listed(), QStringList{"notes.txt"});

    // Gone again, and the user picks My Computer's other card meanwhile: that choice stays.
    machine_->set({card()});
    refresh();
    ASSERT_EQ(tree().currentItem(), computer());
    tree().setCurrentItem(computer()->child(0));
    QCoreApplication::processEvents();
    tree().setCurrentItem(computer());
    QCoreApplication::processEvents();
    machine_->set({card(), stick()});
    refresh();
    EXPECT_EQ(tree().currentItem(), computer());
}

enum class Selected { Nothing, MyComputer, Card, CardFolder, Stick };

struct RefreshCase {
    const char* what;
    bool cardBefore, stickBefore;
    Selected selected;
    bool cardAfter, stickAfter;
    // What one Refresh shows: the selected node (empty: My Computer) and the list.
    const char* selectedAfter;  // "card", "card/DCIM", "" for My Computer
    QStringList listAfter;      // "{card}" and "{stick}" stand for the volumes' names
};

class OneRefresh : public VolumeListingTest, public testing::WithParamInterface<RefreshCase> {};

TEST_P(OneRefresh, BringsTreeAndListUpToDate) {
    const RefreshCase& c = GetParam();
    const auto volumes = [this](bool withCard, bool withStick) {
        std::vector<platform::RemovableVolume> v;
        if (withCard)
            v.push_back(card());
        if (withStick)
            v.push_back(stick());
        return v;
    };
    machine_->set(volumes(c.cardBefore, c.stickBefore));
    tree().Initialize();
    ASSERT_TRUE(looktest::waitForVolumes(tree()));
    const auto node = [this](const QString& text) -> QTreeWidgetItem* {
        for (QTreeWidgetItemIterator it(&tree()); *it != nullptr; ++it)
            if ((*it)->text(0) == text)
                return *it;
        return nullptr;
    };
    switch (c.selected) {
        case Selected::Nothing:
            ASSERT_EQ(tree().currentItem(), nullptr);
            break;
        case Selected::MyComputer:
            tree().setCurrentItem(computer());
            break;
        case Selected::Card:
            tree().setCurrentItem(node(nameOf(card())));
            break;
        case Selected::CardFolder:
            tree().expandItem(node(nameOf(card())));
            tree().setCurrentItem(node("DCIM"));
            break;
        case Selected::Stick:
            tree().setCurrentItem(node(nameOf(stick())));
            break;
    }
    QCoreApplication::processEvents();
    ASSERT_TRUE(c.selected == Selected::Nothing || tree().currentItem() != nullptr);

    // The machine and the card change: a card comes or goes, a photo is added.
    machine_->set(volumes(c.cardAfter, c.stickAfter));
    write("card/new.jpg");
    write("card/DCIM/IMG_0002.JPG");
    refresh();

    QStringList volumeNames;
    for (const auto& v : volumes(c.cardAfter, c.stickAfter))
        volumeNames << nameOf(v);
    EXPECT_EQ(childTexts(computer()), volumeNames);
    const QString wanted = QString::fromLatin1(c.selectedAfter);
    if (wanted.isEmpty()) {
        EXPECT_EQ(tree().currentItem(), computer());
        EXPECT_TRUE(window()->GetActiveDocument()->GetPath().isEmpty());
    } else {
        EXPECT_EQ(wiper_.frame->GetFolderTree()->GetSelectedPath(), dir_.filePath(wanted));
        EXPECT_EQ(window()->GetActiveDocument()->GetPath(), dir_.filePath(wanted));
    }
    QStringList expected;
    for (const QString& name : c.listAfter)
        expected << (name == "{card}"    ? nameOf(card())
                     : name == "{stick}" ? nameOf(stick())
                                         : name);
    EXPECT_EQ(listed(), expected);
}

INSTANTIATE_TEST_SUITE_P(Selections, OneRefresh,
                         testing::Values(RefreshCase{"NothingSelectedACardComes",
                                                     false,
                                                     false,
                                                     Selected::Nothing,
                                                     true,
                                                     false,
                                                     "card",
                                                     {"DCIM", "new.jpg", "photo.jpg"}},
                                         RefreshCase{"MyComputerSelectedACardComes",
                                                     false,
                                                     false,
                                                     Selected::MyComputer,
                                                     true,
                                                     false,
                                                     "",
                                                     {"{card}"}},
                                         RefreshCase{"MyComputerSelectedACardGoes",
                                                     true,
                                                     true,
                                                     Selected::MyComputer,
                                                     false,
                                                     true,
                                                     "",
                                                     {"{stick}"}},
                                         RefreshCase{"ACardSelectedAnotherComes",
                                                     true,
                                                     false,
                                                     Selected::Card,
                                                     true,
                                                     true,
                                                     "card",
                                                     {"DCIM", "new.jpg", "photo.jpg"}},
                                         RefreshCase{"AFolderOfACardSelectedAnotherComes",
                                                     true,
                                                     false,
                                                     Selected::CardFolder,
                                                     true,
                                                     true,
                                                     "card/DCIM",
                                                     {"IMG_0001.JPG", "IMG_0002.JPG"}},
                                         RefreshCase{"TheSelectedCardGoesAnotherStays",
                                                     true,
                                                     true,
                                                     Selected::Stick,
                                                     true,
                                                     false,
                                                     "",
                                                     {"{card}"}},
                                         RefreshCase{"AFolderOfTheSelectedCardGoesWithIt",
                                                     true,
                                                     true,
                                                     Selected::CardFolder,
                                                     false,
                                                     true,
                                                     "",
                                                     {"{stick}"}}),
                         [](const testing::TestParamInfo<RefreshCase>& param) {
                             return param.param.what;
                         });

}  // namespace
