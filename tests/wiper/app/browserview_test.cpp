// The browser view on a local folder: the order of its rows (a valid ordering for every column
// and direction), the size and type texts, hidden entries and links, the selection handed to the
// wipe commands, the context menu, and what a wipe worker may call.

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "BrowserTestSupport.h"
#include "platform/desktop/Prompt.h"
#include "wiper/app/browser/BrowserItemOrder.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;
using browsertest::BrowserWindow;

// Every row sits under /card. A negative secs leaves modified unset, which the order treats as no
// time.
BrowserItem row(BrowserItem::Kind kind, const QString& name, qint64 size, qint64 secs,
                const QString& type) {
    BrowserItem item;
    item.kind = kind;
    item.name = name;
    item.path = "/card/" + name.toUtf8();
    item.size = size;
    item.typeText = type;
    if (secs >= 0)
        item.modified = QDateTime::fromSecsSinceEpoch(secs);
    return item;
}

// The rows are built so ties occur. c and d share a time, A.TXT and b.txt share a time and type,
// A.TXT and z.bin share a size, z.bin has no time, and link and e both count as size 0.
std::vector<BrowserItem> sampleRows() {
    using K = BrowserItem::Kind;
    return {row(K::Folder, "c", -1, 100, "Folder"),
            row(K::Folder, "d", -1, 100, "Folder"),
            row(K::File, "b.txt", 10240, 200, "Text"),
            row(K::File, "A.TXT", 9216, 200, "Text"),
            row(K::File, "z.bin", 9216, -1, "BIN File"),
            row(K::Link, "link", -1, 200, "Link"),
            row(K::File, "e", 0, 50, "File")};
}

// The third value is false here, as for a folder listing; the drive-list test below sets it true.
// std::sort needs each checked property.
TEST(BrowserItemOrder, IsAStrictOrderingForEveryColumnAndDirection) {
    const std::vector<BrowserItem> rows = sampleRows();
    for (int column = 0; column < kBrowserColumnCount; ++column) {
        for (const bool ascending : {true, false}) {
            SCOPED_TRACE(testing::Message() << "column " << column << " ascending " << ascending);
            const BrowserItemOrder order{column, ascending, false};
            for (const BrowserItem& a : rows) {
                EXPECT_EQ(order.compare(a, a), 0);
                for (const BrowserItem& b : rows) {
                    if (&a != &b) {
                        // Distinct rows never compare equal, so sorting gives one fixed order even
                        // among equal sizes or times.
                        EXPECT_NE(order.compare(a, b), 0)
                            << a.name.toStdString() << " " << b.name.toStdString();
                    }
                    // Swapping the arguments flips the sign of compare.
                    EXPECT_EQ(order.compare(a, b) < 0, order.compare(b, a) > 0);
                    for (const BrowserItem& c : rows) {
                        // Transitivity is checked over every triple, which is 343 for the seven
                        // rows.
                        if (order(a, b) && order(b, c)) {
                            EXPECT_TRUE(order(a, c));
                        }
                    }
                }
                // Folders go first ascending and last descending.
                for (const BrowserItem& b : rows) {
                    if (a.isFolder() && !b.isFolder()) {
                        EXPECT_EQ(order(a, b), ascending);
                    }
                }
            }
        }
    }
}

struct OrderCase {
    int column;
    bool ascending;
    const char* expected;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << "column " << c.column << (c.ascending ? " ascending" : " descending");
}

class BrowserItemOrderCases : public testing::TestWithParam<OrderCase> {};

// Relies on the ordering checked above being valid for std::sort.
TEST_P(BrowserItemOrderCases, SortsAsAUserExpects) {
    std::vector<BrowserItem> rows = sampleRows();
    std::sort(rows.begin(), rows.end(),
              BrowserItemOrder{GetParam().column, GetParam().ascending, false});
    QStringList names;
    for (const BrowserItem& item : rows)
        names << item.name;
    EXPECT_EQ(names.join(' ').toStdString(), GetParam().expected);
}

// By type, ascending gives c and d first, then BIN File (z.bin), File (e), Link, and Text, with
// A.TXT before b.txt by name.
INSTANTIATE_TEST_SUITE_P(
    Columns, BrowserItemOrderCases,
    testing::Values(
        // Names compare case-sensitively in the locale's order; folders first.
        OrderCase{kColumnName, true, "c d A.TXT b.txt e link z.bin"},
        OrderCase{kColumnName, false, "z.bin link e b.txt A.TXT d c"},
        // Sizes as numbers (9 KiB before 10 KiB); no size counts as 0; ties by name.
        OrderCase{kColumnSize, true, "c d e link A.TXT z.bin b.txt"},
        OrderCase{kColumnSize, false, "b.txt z.bin A.TXT link e d c"},
        // Equal times go by name; no time is the earliest.
        OrderCase{kColumnModified, true, "c d z.bin e A.TXT b.txt link"},
        OrderCase{kColumnType, true, "c d z.bin e link A.TXT b.txt"}));

// By name ACARD would come first, but e at /media/a precedes f at /media/b ascending, and the
// order flips descending, whatever the column.
TEST(BrowserItemOrder, DriveListGoesByMountPointForEveryColumn) {
    BrowserItem e = row(BrowserItem::Kind::Volume, "ZCARD", -1, -1, "Removable Disk");
    e.path = "/media/a";
    BrowserItem f = row(BrowserItem::Kind::Volume, "ACARD", -1, -1, "Removable Disk");
    f.path = "/media/b";
    for (int column = 0; column < kBrowserColumnCount; ++column) {
        EXPECT_TRUE((BrowserItemOrder{column, true, true}(e, f)));
        EXPECT_TRUE((BrowserItemOrder{column, false, true}(f, e)));
    }
}

// Nonzero sizes under 1 KiB show as 1 KB, and larger sizes drop the remainder. 1536 shows as 1 KB,
// and 3 GiB as 3145728 KB with no larger unit.
TEST(FolderListingTexts, SizeAndTypeTexts) {
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 KB"},    {1, "1 KB"},    {1023, "1 KB"},   {1024, "1 KB"},
        {1536, "1 KB"}, {2048, "2 KB"}, {10240, "10 KB"}, {3LL << 30, "3145728 KB"}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(SizeText(bytes).toStdString(), text) << bytes;
    // An unknown extension is upper-cased before File. With no extension, or a trailing point, the
    // type is just File.
    EXPECT_EQ(FileTypeText("notes.qzx").toStdString(), "QZX File");
    EXPECT_EQ(FileTypeText("QZXDATA").toStdString(), "File");
    EXPECT_EQ(FileTypeText("trailing.").toStdString(), "File");
    // The type comes from the name's own extension, never from a point elsewhere in the path.
    EXPECT_EQ(FileTypeText("x.unknownext").toStdString(), "UNKNOWNEXT File");
    // A known extension gets the description from the MIME database, not its last letters.
    EXPECT_FALSE(FileTypeText("photo.jpeg").isEmpty());
    EXPECT_NE(FileTypeText("photo.jpeg"), "PEG File");
}

bool put(const QString& path, qint64 bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(bytes, 'x')) == bytes;
}

// A local folder: folders c and .hidden, files A.TXT (1 byte), b.txt (1536 bytes), .dot (hidden),
// a link to c and a dangling link.
class BrowserViewLocal : public testing::Test {
protected:
    // The tree sits in a card folder inside the temporary folder. tolink points relatively at c,
    // and gone points at a path that does not exist.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath("card");
        ASSERT_TRUE(QDir().mkpath(root + "/c/inner"));
        ASSERT_TRUE(QDir().mkpath(root + "/.hidden"));
        ASSERT_TRUE(put(root + "/A.TXT", 1));
        ASSERT_TRUE(put(root + "/b.txt", 1536));
        ASSERT_TRUE(put(root + "/.dot", 5));
        ASSERT_TRUE(put(root + "/c/inner.txt", 7));
        ASSERT_EQ(::symlink("c", QFile::encodeName(root + "/tolink").constData()), 0);
        ASSERT_EQ(::symlink("/nonexistent/x", QFile::encodeName(root + "/gone").constData()), 0);
    }

    QTemporaryDir dir;
    QString root;
};

TEST_F(BrowserViewLocal, ListsFoldersFirstHiddenFilesButNoHiddenFoldersAndLinksAsLinks) {
    BrowserWindow w(root);
    const QStringList names = w.names();
    // The folder c comes first. The hidden folder is left out, but the dot file is listed.
    ASSERT_EQ(names.value(0), "c");
    EXPECT_FALSE(names.contains(".hidden"));
    EXPECT_TRUE(names.contains(".dot"));
    EXPECT_LT(names.indexOf("A.TXT"), names.indexOf("b.txt"));
    EXPECT_EQ(w.view.Text(w.rowOf("A.TXT"), kColumnSize), "1 KB");
    // b.txt has 1536 bytes, which also shows as 1 KB.
    EXPECT_EQ(w.view.Text(w.rowOf("b.txt"), kColumnSize), "1 KB");
    EXPECT_EQ(w.view.Text(0, kColumnSize), "");
    EXPECT_EQ(w.view.Text(0, kColumnType), skarvel::LoadResString(res::IDS_TYPE_FOLDER));
    // Both links, the dangling one included, are typed with the MIME description of a symbolic
    // link and show no size.
    const QString linkType = QMimeDatabase().mimeTypeForName("inode/symlink").comment();
    for (const char* link : {"tolink", "gone"}) {
        const int r = w.rowOf(link);
        ASSERT_GE(r, 0) << link;
        EXPECT_EQ(w.view.Item(r).kind, BrowserItem::Kind::Link);
        EXPECT_EQ(w.view.Text(r, kColumnType), linkType);
        EXPECT_EQ(w.view.Text(r, kColumnSize), "");
    }
    EXPECT_FALSE(w.view.Text(w.rowOf("A.TXT"), kColumnModified).isEmpty());

    // Clicking Name again reverses the order and puts the folder last.
    w.view.OnColumnClick(kColumnName);
    EXPECT_EQ(w.names().last(), "c");
    EXPECT_FALSE(w.view.m_bSortAscending);
}

// A double click on a link keeps the tree on root, and a folder path that is a link lists no rows.
TEST_F(BrowserViewLocal, LinksAreNeverFollowedIntoAFolder) {
    BrowserWindow w(root);
    w.view.OnItemDblClk(w.rowOf("tolink"));
    EXPECT_EQ(w.tree.selectedPath(), root);
    EXPECT_TRUE(w.names().contains("tolink"));
    // A folder path that is itself a link lists nothing.
    w.view.ListFolder(root + "/tolink");
    EXPECT_EQ(w.view.RowCount(), 0);
}

// Clears first, so only the named rows end up selected, each as a whole row.
void selectNames(BrowserWindow& w, const QStringList& names) {
    QItemSelectionModel* selection = w.view.ListControl()->selectionModel();
    selection->clearSelection();
    for (const QString& name : names)
        selection->select(w.view.ListControl()->model()->index(w.rowOf(name), 0),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST_F(BrowserViewLocal, SelectionHoldsTheFullPathsOfTheSelectedRows) {
    BrowserWindow w(root);
    // With nothing selected, nothing is handed over.
    EXPECT_FALSE(w.view.CollectSelection());
    EXPECT_TRUE(w.view.m_arrSelection.isEmpty());

    selectNames(w, {"b.txt", "c", "gone"});
    // Sorting keeps the selection with its rows.
    w.view.OnColumnClick(kColumnSize);
    ASSERT_TRUE(w.view.CollectSelection());
    QStringList got = w.view.m_arrSelection;
    got.sort();
    EXPECT_EQ(got, (QStringList{root + "/b.txt", root + "/c", root + "/gone"}));

    // A selected entry that went away: nothing is handed over.
    ASSERT_TRUE(QFile::remove(root + "/b.txt"));
    EXPECT_FALSE(w.view.CollectSelection());
}

TEST_F(BrowserViewLocal, HiddenSystemEntryIsRefusedAndTheRestCollected) {
    // A dot-named FIFO is refused with the same prompt as the hidden system file on NTFS.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/.pipe").constData(), 0600), 0);
    std::vector<platform::PromptRequest> shown;
    // Installed before the window is built, so every prompt it shows is recorded and answered Ok.
    const platform::ScopedPromptHandler record([&](const platform::PromptRequest& r) {
        shown.push_back(r);
        return platform::PromptResult::Ok;
    });
    BrowserWindow w(root);
    selectNames(w, {".pipe", "A.TXT"});
    ASSERT_TRUE(w.view.CollectSelection());
    EXPECT_EQ(w.view.m_arrSelection, QStringList{root + "/A.TXT"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              skarvel::FormatResString(res::IDS_SYSTEM_HIDDEN_FILE, {root + "/.pipe"}));
}

TEST_F(BrowserViewLocal, MyComputerListsTheVolumesWhichAreNeverHandedToAWipe) {
    BrowserWindow w(root, "CARD (sdb1)");
    // Selecting no path in the tree shows My Computer.
    w.tree.select({});
    EXPECT_TRUE(w.view.m_bDriveList);
    ASSERT_EQ(w.names(), QStringList{"CARD (sdb1)"});
    EXPECT_EQ(w.view.Text(0, kColumnType), "Removable Disk");
    selectNames(w, {"CARD (sdb1)"});
    EXPECT_FALSE(w.view.CollectSelection());
    EXPECT_TRUE(w.view.m_arrSelection.isEmpty());
    // Volume rows are never collected and get no context menu.
    EXPECT_EQ(w.view.MakeContextMenu(0, kColumnName), nullptr);
    // A click shows the volume's properties and marks the top-level listing.
    w.view.OnItemClick(0);
    EXPECT_TRUE(w.view.m_bDesktopMode);
    // Double-clicking the volume selects its node in the tree.
    w.view.OnItemDblClk(0);
    EXPECT_EQ(w.tree.selectedPath(), root);
    EXPECT_TRUE(w.names().contains("A.TXT"));
}

TEST_F(BrowserViewLocal, ContextMenuOnlyOnNamesWhileNoWipeRuns) {
    BrowserWindow w(root);
    const int r = w.rowOf("A.TXT");
    // Only the name column gets a menu. Its one action, Delete, emits commandChosen with
    // ID_DELETE.
    EXPECT_EQ(w.view.MakeContextMenu(r, kColumnSize), nullptr);
    std::unique_ptr<QMenu> menu = w.view.MakeContextMenu(r, kColumnName);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Delete");
    QSignalSpy chosen(&w.view, &CDorvaneView::commandChosen);
    menu->actions()[0]->trigger();
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toInt(), res::ID_DELETE);

    w.view.EnableWipeCommands(false);
    // With wipe commands disabled no menu is offered at all.
    EXPECT_EQ(w.view.MakeContextMenu(r, kColumnName), nullptr);
}

TEST_F(BrowserViewLocal, WorkerDisablesWipeCommandsAndPostsItsRefresh) {
    BrowserWindow w(root);
    QSignalSpy told(&w.view, &CDorvaneView::wipeCommandsEnabled);
    // A worker thread may call this. The change is announced once through wipeCommandsEnabled.
    std::thread([&] { w.view.EnableWipeCommands(false); }).join();
    ASSERT_EQ(told.size(), 1);
    EXPECT_FALSE(told[0][0].toBool());
    // While disabled, even exit is refused, but refresh, going up and help stay available.
    for (const int command : {res::ID_DELETE, res::ID_CUSTOM_DELETE, res::ID_SELECT_DELETE_TYPE,
                              res::ID_APP_EXIT, res::ID_WIPE_FREE_SPACE, res::ID_WIPE_DRIVE})
        EXPECT_FALSE(w.view.OnUpdateWipeCommand(command)) << command;
    for (const int command : {res::ID_REFRESH, res::ID_UP_ONE_LEVEL, res::ID_HELP_INDEX})
        EXPECT_TRUE(w.view.OnUpdateWipeCommand(command)) << command;

    ASSERT_TRUE(QFile::remove(root + "/A.TXT"));
    // A refresh from a worker is only posted. The list still shows A.TXT until the GUI thread runs
    // its events, and the tree is refreshed too.
    std::thread([&] { w.view.OnRefresh(); }).join();
    // The relisting runs on the GUI thread, not on the worker.
    EXPECT_TRUE(w.names().contains("A.TXT"));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.names().contains("A.TXT"));
    EXPECT_TRUE(w.tree.calls.contains("refresh"));
    std::thread([&] { w.view.EnableWipeCommands(true); }).join();
    EXPECT_TRUE(w.view.OnUpdateWipeCommand(res::ID_DELETE));
}

// Down on the last row keeps it current and selected. m_nCurrentItem follows the list control's
// current row.
TEST_F(BrowserViewLocal, DownOnTheLastRowKeepsItSelected) {
    BrowserWindow w(root);
    const int last = w.view.RowCount() - 1;
    QAbstractItemView* list = w.view.ListControl();
    list->setCurrentIndex(list->model()->index(last, 0));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(w.view.m_nCurrentItem, last);
    EXPECT_EQ(list->currentIndex().row(), last);
    EXPECT_TRUE(list->selectionModel()->isRowSelected(last, {}));
    // Up moves on as the list control moves.
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(w.view.m_nCurrentItem, last - 1);
    EXPECT_EQ(list->currentIndex().row(), last - 1);
}

// Switching styles keeps the rows and the selection. Iconic uses large icons, list uses small
// ones, and report is a tree view.
TEST_F(BrowserViewLocal, ViewStylesShareRowsAndSelection) {
    BrowserWindow w(root);
    selectNames(w, {"A.TXT"});
    w.view.OnViewStyle(res::ID_VIEW_ICONIC);
    EXPECT_FALSE(w.view.m_bSmallIcons);
    EXPECT_EQ(w.view.ViewStyle(), res::ID_VIEW_ICONIC);
    ASSERT_TRUE(w.view.CollectSelection());
    EXPECT_EQ(w.view.m_arrSelection, QStringList{root + "/A.TXT"});
    w.view.OnViewStyle(res::ID_VIEW_LIST);
    EXPECT_TRUE(w.view.m_bSmallIcons);
    w.view.OnViewStyle(res::ID_VIEW_REPORT);
    EXPECT_TRUE(qobject_cast<QTreeView*>(w.view.ListControl()) != nullptr);
}

// A view without a window or a document path lists nothing, and neither does a folder that does
// not exist.
TEST_F(BrowserViewLocal, EmptyDocumentPathLeavesTheListEmpty) {
    CDorvaneDoc doc;
    CDorvaneView view;
    view.SetDocument(&doc);
    view.OnInitialUpdate();
    EXPECT_EQ(view.RowCount(), 0);
    view.ListFolder(root + "/does-not-exist");
    EXPECT_EQ(view.RowCount(), 0);
}

}  // namespace
