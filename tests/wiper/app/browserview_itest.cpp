// The browser view on the media it is made for: a FAT and an NTFS volume image mounted through
// FUSE (fusefat, ntfs-3g) and registered as the removable volume of My Computer. The list shows
// folders and files with sizes, types and dates, sorts by each column, moves down by double click
// and up again, and hands exactly the selected full paths to the wipe commands. Needs root for
// FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>

#include "BrowserTestSupport.h"
#include "VolumeLooks.h"
#include "platform/desktop/Prompt.h"
#include "support/BuildFixture.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/app/tree/FolderTreeLink.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;
using browsertest::BrowserWindow;

// The two media the parameterised suite runs on; each test case runs once per value.
enum class Volume { Fat, Ntfs };

// gtest calls this to print the parameter in failure messages, so they read Fat or Ntfs rather
// than raw bytes.
void PrintTo(Volume v, std::ostream* os) {
    *os << (v == Volume::Fat ? "Fat" : "Ntfs");
}

// What every volume holds: name, size in bytes (-1 for a folder) and modification time.
struct Entry {
    // Path relative to the mount point. A nested entry names its folder, and that folder must come
    // earlier in kEntries, because fill creates entries in order and opening a file needs its
    // folder to exist.
    const char* name;
    // -1 makes fill create a folder. Any other value is the file's length in bytes. 9216 and 10240
    // are exactly 9 and 10 KiB, and 1536 is one and a half KiB.
    qint64 size;
    const char* modified;  // UTC, even seconds (FAT keeps two-second steps)
};
// The root listing the tests expect comes from the six entries without a slash. DCIM/100CANON and
// DCIM/IMG_0001.JPG only appear after moving down into DCIM.
constexpr Entry kEntries[] = {
    {"DCIM", -1, "2024-04-01T08:00:00"},
    {"MISC", -1, "2024-04-02T08:00:00"},
    {"DCIM/100CANON", -1, "2024-04-03T08:00:00"},
    {"DCIM/IMG_0001.JPG", 1536, "2024-04-04T08:00:00"},
    {"one.txt", 1, "2024-01-01T12:00:00"},
    {"empty.dat", 0, "2024-02-01T12:00:00"},
    {"nine.bin", 9216, "2024-03-01T12:00:00"},
    {"big.bin", 10240, "2023-12-01T12:00:00"},
};

// Both the filler and the expected date texts get their times here, so the time written to the
// volume and the time checked against always agree.
QDateTime timeOf(const Entry& e) {
    return QDateTime::fromString(QString::fromLatin1(e.modified), Qt::ISODate).toUTC();
}

// Both images, blank ones made once per build, copied, mounted and filled once per process.
class Volumes : public testing::Environment {
public:
    // Empty when the volume could not be prepared. Tests use that as their signal to skip.
    QString mountPoint(Volume v) const { return v == Volume::Fat ? fat_ : ntfs_; }
    // Filled exactly when mountPoint is empty, so a skip always carries a reason.
    QString skipReason(Volume v) const { return v == Volume::Fat ? fatSkip_ : ntfsSkip_; }

    // Runs once before any test in the process, as a global environment. Without root both reasons
    // are set and both mount points stay empty, so every volume test skips instead of failing.
    void SetUp() override {
        if (::geteuid() != 0) {
            fatSkip_ = ntfsSkip_ = "needs root to mount through FUSE";
            return;
        }
        // mkfs.fat -C builds the image with 8192 one-KiB blocks, which is the 8 MiB medium the My
        // Computer size check expects. The rw+ option lets fill write through fusefat.
        fat_ = mount("fat", {"mkfs.fat", "-C", "{dir}/fat.img", "8192"}, "fusefat", {"-o", "rw+"},
                     fatSkip_);
        // truncate makes an 8 MiB file, and the extra format command then runs mkntfs on it; -F
        // lets it work on a plain file. ntfs-3g mounts read-write without options.
        ntfs_ = mount("ntfs", {"truncate", "-s", "8M", "{dir}/ntfs.img"}, "ntfs-3g", {}, ntfsSkip_,
                      {"mkntfs", "-F", "-q", "-f", "{dir}/ntfs.img"});
    }
    // Only volumes that were mounted are released. fusermount -u is the fallback when a plain
    // umount fails.
    void TearDown() override {
        for (const QString& at : {fat_, ntfs_})
            if (!at.isEmpty() && !testsupport::runTool("umount", {at}))
                testsupport::runTool("fusermount", {"-u", at});
    }

private:
    // Returns the filled mount point, or an empty string with skip set. Missing tools, a failing
    // image build, a failing mount and a failing fill each give their own reason.
    QString mount(const QString& kind, const QStringList& make, const QString& mounter,
                  const QStringList& options, QString& skip, const QStringList& format = {}) {
        // The format command, when given, runs after the command that makes the blank file.
        std::vector<QStringList> commands{make};
        if (!format.isEmpty())
            commands.push_back(format);
        // The blank image is built once per build under this name. Each process then works on its
        // own copy, so the cached blank is never written to.
        const testsupport::BuiltFixture blank =
            testsupport::toolFixture("browser-" + kind, commands);
        // A missing tool is treated as an environment gap and skips, while a tool that fails is
        // reported as an error below.
        if (blank.missing || testsupport::findTool(mounter).isEmpty()) {
            skip = kind + " tools are not installed";
            return {};
        }
        if (!blank.error.isEmpty()) {
            skip = "cannot make the " + kind + " image: " + blank.error;
            return {};
        }
        const QString image = dir_.filePath(kind + ".img");
        const QString at = dir_.filePath(kind);
        QString log;
        // Steps run in order and stop at the first failure. The copy is made owner read-write
        // before mounting, and the mounter's output goes into the skip reason.
        if (!QFile::copy(blank.file(kind + ".img"), image) ||
            !QFile(image).setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            !QDir().mkpath(at) ||
            !testsupport::runTool(mounter, QStringList(options) << image << at, &log)) {
            skip = "cannot mount the " + kind + " image: " + log;
            return {};
        }
        // TearDown only unmounts non-empty paths, so a volume that mounted but could not be filled
        // is unmounted here before its path is dropped.
        if (!fill(at)) {
            skip = "cannot fill the " + kind + " volume";
            testsupport::runTool("umount", {at});
            return {};
        }
        return at;
    }

    // Returns false on the first entry that cannot be made or timed. A volume left half filled is
    // then reported as skipped.
    static bool fill(const QString& at) {
        for (const Entry& e : kEntries) {
            const QString path = at + '/' + e.name;
            if (e.size < 0) {
                if (!QDir().mkpath(path))
                    return false;
            } else {
                QFile f(path);
                // A short write counts as failure, so every file has exactly the size the tests
                // compare against.
                if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(e.size, 'p')) != e.size)
                    return false;
            }
        }
        // Times last: filling a folder changes its time.
        for (auto it = std::rbegin(kEntries); it != std::rend(kEntries); ++it) {
            // Whole seconds with zero nanoseconds. The even seconds in kEntries survive FAT's
            // two-second steps unchanged.
            const timespec when{static_cast<time_t>(timeOf(*it).toSecsSinceEpoch()), 0};
            // Access and modification time are both set to the entry's time.
            const timespec times[2] = {when, when};
            if (::utimensat(AT_FDCWD, QFile::encodeName(at + '/' + it->name).constData(), times,
                            0) != 0)
                return false;
        }
        return true;
    }

    // Holds the images and mount folders. It is removed with the environment, after TearDown has
    // unmounted.
    QTemporaryDir dir_;
    QString fat_, ntfs_, fatSkip_, ntfsSkip_;
};

// The static initialiser registers the environment before tests run. gtest deletes it at the end,
// and this pointer only lets tests query it.
Volumes* const sharedVolumes = [] {
    auto* made = new Volumes;  // owned by gtest
    testing::AddGlobalTestEnvironment(made);
    return made;
}();

// Removes what a case added to the shared volume.
struct Cleanup {
    QStringList paths;
    // A symbolic link to a folder is removed as a file. Without the symlink check,
    // removeRecursively could empty the folder it points to, such as DCIM.
    ~Cleanup() {
        for (const QString& path : paths) {
            if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                QDir(path).removeRecursively();
            else
                QFile::remove(path);
        }
    }
};

class BrowserOnVolume : public testing::TestWithParam<Volume> {
protected:
    // Each case gets a new window labelled CARD over the same shared volume, so whatever a case
    // adds must be removed again by its Cleanup.
    void SetUp() override {
        mount = sharedVolumes->mountPoint(GetParam());
        if (mount.isEmpty())
            GTEST_SKIP() << sharedVolumes->skipReason(GetParam()).toStdString();
        window = std::make_unique<BrowserWindow>(mount, "CARD");
    }

    QStringList names() const { return window->names(); }

    // Clicks the centre of the row's first cell. Control as a modifier adds the row to the
    // selection instead of replacing it.
    void click(int row, Qt::KeyboardModifiers modifiers = {}) {
        QAbstractItemView* list = window->view.ListControl();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, modifiers, rect.center());
    }
    // The first click makes the row current and selected before the double click arrives on the
    // same point.
    void doubleClick(int row) {
        QAbstractItemView* list = window->view.ListControl();
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    }

    QString mount;
    std::unique_ptr<BrowserWindow> window;
};

// Folders come before files, and files are in name order. Nested entries are skipped because the
// root listing does not show them.
TEST_P(BrowserOnVolume, ListsFoldersAndFilesWithSizesTypesAndDates) {
    EXPECT_EQ(names(),
              (QStringList{"DCIM", "MISC", "big.bin", "empty.dat", "nine.bin", "one.txt"}));
    // The size texts of nonzero files under 1 KiB show as 1 KB. 0 bytes stays 0 KB, and 9216 and
    // 10240 bytes give 9 and 10 KB.
    const std::map<QString, QString> sizes = {{"DCIM", ""},         {"MISC", ""},
                                              {"big.bin", "10 KB"}, {"empty.dat", "0 KB"},
                                              {"nine.bin", "9 KB"}, {"one.txt", "1 KB"}};
    const QString folderType = skarvel::LoadResString(res::IDS_TYPE_FOLDER);
    for (const Entry& e : kEntries) {
        const int row = window->rowOf(e.name);
        if (QString(e.name).contains('/'))
            continue;
        ASSERT_GE(row, 0) << e.name;
        EXPECT_EQ(window->view.Text(row, kColumnSize), sizes.at(e.name)) << e.name;
        const QString type = window->view.Text(row, kColumnType);
        EXPECT_FALSE(type.isEmpty()) << e.name;
        EXPECT_EQ(type == folderType, e.size < 0) << e.name;
        EXPECT_EQ(window->view.Text(row, kColumnModified), ModifiedText(timeOf(e))) << e.name;
        // The item path is the full path in its encoded bytes, not its display name.
        EXPECT_EQ(window->view.Item(row).path, QFile::encodeName(mount + '/' + e.name));
    }
}

struct SortCase {
    int column;
    const char* ascending;  // the order ascending; descending is its reverse
};

// Each column is checked ascending and then reversed. Ascending by size goes DCIM, MISC, then 0,
// 1, 9216 and 10240 bytes. By date it runs from big.bin (2023-12) to nine.bin (2024-03).
TEST_P(BrowserOnVolume, SortsByEachColumnBothWays) {
    const SortCase cases[] = {
        {kColumnName, "DCIM MISC big.bin empty.dat nine.bin one.txt"},
        {kColumnSize, "DCIM MISC empty.dat one.txt nine.bin big.bin"},
        {kColumnModified, "DCIM MISC big.bin one.txt empty.dat nine.bin"},
    };
    for (const SortCase& c : cases) {
        window->view.OnColumnClick(c.column);
        // A click may leave the column descending, depending on the order the previous column
        // left. A second click makes sure the check starts ascending.
        if (!window->view.m_bSortAscending)
            window->view.OnColumnClick(c.column);
        EXPECT_EQ(names().join(' ').toStdString(), c.ascending) << "column " << c.column;
        window->view.OnColumnClick(c.column);
        QStringList reversed = QString(c.ascending).split(' ');
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(names(), reversed) << "column " << c.column;
    }
    // Type: folders first, then the type texts in order; the second click reverses the list.
    window->view.OnColumnClick(kColumnType);
    ASSERT_TRUE(window->view.m_bSortAscending);
    const QStringList ascending = window->names();
    // Starting at row 3 compares rows 2 to 5, which are only the four files. The two folder rows
    // are checked separately below.
    for (int row = 3; row < window->view.RowCount(); ++row)
        EXPECT_LE(QString::localeAwareCompare(window->view.Text(row - 1, kColumnType),
                                              window->view.Text(row, kColumnType)),
                  0);
    EXPECT_EQ(ascending.mid(0, 2), (QStringList{"DCIM", "MISC"}));
    window->view.OnColumnClick(kColumnType);
    QStringList reversed = ascending;
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(window->names(), reversed);
}

TEST_P(BrowserOnVolume, DoubleClickGoesDownAndUpGoesBackToMyComputer) {
    // Inside DCIM the folder 100CANON comes first, so row 1 is IMG_0001.JPG at 1536 bytes, shown
    // as 1 KB.
    doubleClick(window->rowOf("DCIM"));
    EXPECT_EQ(window->tree.selectedPath(), mount + "/DCIM");
    EXPECT_EQ(window->doc.GetPath(), mount + "/DCIM");
    EXPECT_EQ(window->names(), (QStringList{"100CANON", "IMG_0001.JPG"}));
    EXPECT_EQ(window->view.Text(1, kColumnSize), "1 KB");
    EXPECT_TRUE(window->view.OnUpdateUp());

    window->view.OnUp();
    EXPECT_EQ(window->doc.GetPath(), mount);
    EXPECT_TRUE(names().contains("one.txt"));

    // Up from the volume's root leaves the folder path empty and shows My Computer, where Up is no
    // longer offered.
    window->view.OnUp();
    EXPECT_TRUE(window->doc.GetPath().isEmpty());
    EXPECT_TRUE(window->view.m_bDriveList);
    EXPECT_EQ(window->names(), QStringList{"CARD"});
    EXPECT_FALSE(window->view.OnUpdateUp());
    // My Computer gives the card's size as the drive selection does, that of its 8 MiB medium,
    // and no made-up date (fusefat tells none for the root).
    const std::optional<std::uint64_t> total = VolumeTotalBytes(mount);
    ASSERT_TRUE(total.has_value());
    EXPECT_GT(*total, 7ull << 20);
    EXPECT_LE(*total, 8ull << 20);
    EXPECT_EQ(window->view.Item(0).sizeText, VolumeSizeText(*total));
    // A year of 1970 would mean a zero time was shown as a date.
    EXPECT_NE(window->view.Item(0).modified.date().year(), 1970)
        << window->view.Item(0).modifiedText.toStdString();

    // Double-clicking the single volume row returns to its root listing.
    doubleClick(0);
    EXPECT_EQ(window->doc.GetPath(), mount);
    EXPECT_FALSE(window->view.m_bDriveList);
    EXPECT_TRUE(names().contains("DCIM"));
}

TEST_P(BrowserOnVolume, SelectionHoldsExactlyTheSelectedFullPaths) {
    // Sorted by size, the rows read DCIM, MISC, empty.dat, one.txt, nine.bin, big.bin. The clicks
    // go nine.bin, DCIM, empty.dat, yet the paths come back in row order.
    window->view.OnColumnClick(kColumnSize);
    click(window->rowOf("nine.bin"));
    click(window->rowOf("DCIM"), Qt::ControlModifier);
    click(window->rowOf("empty.dat"), Qt::ControlModifier);
    ASSERT_TRUE(window->view.CollectSelection());
    EXPECT_EQ(window->view.m_arrSelection,
              (QStringList{mount + "/DCIM", mount + "/empty.dat", mount + "/nine.bin"}));
    // Inside a folder the paths are that folder's.
    doubleClick(window->rowOf("DCIM"));
    // A plain click replaces the earlier selection, so only the file inside DCIM is handed over.
    click(window->rowOf("IMG_0001.JPG"));
    ASSERT_TRUE(window->view.CollectSelection());
    EXPECT_EQ(window->view.m_arrSelection, QStringList{mount + "/DCIM/IMG_0001.JPG"});
}

TEST_P(BrowserOnVolume, LinkIsShownAsSuchAndNeverEntered) {
    if (GetParam() == Volume::Fat)
        GTEST_SKIP() << "FAT holds no symbolic links";
    const QString link = mount + "/shortcut";
    // The link itself is removed at the end, not the folder it points to.
    const Cleanup cleanup{{link}};
    // A relative target resolved next to the link, so shortcut points at DCIM.
    ASSERT_TRUE(QFile::link("DCIM", link));
    // The link was made after the window listed the root, so the list is read again.
    window->view.OnRefresh();
    const int row = window->rowOf("shortcut");
    ASSERT_GE(row, 0);
    EXPECT_EQ(window->view.Item(row).kind, BrowserItem::Kind::Link);
    EXPECT_EQ(window->view.Text(row, kColumnSize), "");
    // A double click on the link leaves the view in the root instead of entering DCIM.
    doubleClick(row);
    EXPECT_EQ(window->doc.GetPath(), mount);
    EXPECT_TRUE(window->names().contains("shortcut"));
    click(window->rowOf("shortcut"));
    ASSERT_TRUE(window->view.CollectSelection());
    EXPECT_EQ(window->view.m_arrSelection, QStringList{link});
}

// NTFS keeps the DOS marks of its entries: a hidden folder is not listed, a hidden system file
// is listed but never handed to a wipe, and the other selected entries still are.
TEST_P(BrowserOnVolume, HiddenAndSystemMarksOfNtfs) {
    // Only the NTFS run can carry DOS marks.
    if (GetParam() == Volume::Fat)
        GTEST_SKIP() << "fusefat shows no DOS marks";
    // Writes the 32-bit attribute word in little-endian byte order into the extended attribute
    // ntfs-3g exposes for DOS marks.
    const auto mark = [](const QString& path, std::uint32_t attributes) {
        const std::array<std::uint8_t, 4> value{static_cast<std::uint8_t>(attributes),
                                                static_cast<std::uint8_t>(attributes >> 8),
                                                static_cast<std::uint8_t>(attributes >> 16),
                                                static_cast<std::uint8_t>(attributes >> 24)};
        return ::setxattr(QFile::encodeName(path).constData(), "system.ntfs_attrib", value.data(),
                          value.size(), 0) == 0;
    };
    const QString hiddenFolder = mount + "/System Volume Information";
    const QString systemFile = mount + "/pagefile.sys";
    const Cleanup cleanup{{hiddenFolder, systemFile}};
    ASSERT_TRUE(QDir().mkpath(hiddenFolder));
    QFile file(systemFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(mark(hiddenFolder, 0x16));  // directory, hidden, system
    ASSERT_TRUE(mark(systemFile, 0x26));    // archive, hidden, system
    // The marks are set after the window listed the root, so it reads the folder again.
    window->view.OnRefresh();
    EXPECT_FALSE(window->names().contains("System Volume Information"));
    ASSERT_TRUE(window->names().contains("pagefile.sys"));

    // Each prompt is recorded and answered Ok, so no dialog waits for a user and the test can
    // count them.
    std::vector<platform::PromptRequest> shown;
    const platform::ScopedPromptHandler record([&](const platform::PromptRequest& r) {
        shown.push_back(r);
        return platform::PromptResult::Ok;
    });
    click(window->rowOf("pagefile.sys"));
    click(window->rowOf("one.txt"), Qt::ControlModifier);
    ASSERT_TRUE(window->view.CollectSelection());
    EXPECT_EQ(window->view.m_arrSelection, QStringList{mount + "/one.txt"});
    // One prompt, naming the refused file by its full path, while one.txt is still collected.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, skarvel::FormatResString(res::IDS_SYSTEM_HIDDEN_FILE, {systemFile}));
}

// The view in the folder-tree pane of the program: a double click selects the folder's node, Up
// goes to the parent node and on to My Computer, a double click on the volume selects its node;
// every selection change lists the tree's folder, as the frame passes it on.
TEST(BrowserWithFolderTree, MovesThroughTheTreePane) {
    // Runs only on the FAT volume, which must be mounted.
    const QString at = sharedVolumes->mountPoint(Volume::Fat);
    if (at.isEmpty())
        GTEST_SKIP() << sharedVolumes->skipReason(Volume::Fat).toStdString();
    // Describes the FAT mount as the one removable volume the tree pane is given through the table
    // below.
    platform::RemovableVolume card;
    card.source = "card.img";
    card.mountPoint = at.toStdString();
    card.fileSystem = "FAT";
    card.label = "CARD";
    const auto table = [card] { return platform::RemovableVolumes({card}); };
    CFolderTreeDlg pane(nullptr, nullptr, table);
    FolderTreeLink link(&pane);
    CDorvaneDoc doc;
    CDorvaneView view;
    view.SetDocument(&doc);
    view.SetFolderTree(&link);
    // Gives the view the same volume for its My Computer listing, under the card's display name.
    view.SetVolumeSource([card] {
        return std::vector<BrowserVolume>{{QString::fromStdString(card.displayName()),
                                           QString::fromStdString(card.mountPoint), "FAT"}};
    });
    // A folder chosen in the tree becomes the document path and is listed.
    QObject::connect(&pane, &CFolderTreeDlg::folderSelected, &view, [&](const QString& path) {
        doc.SetPath(path);
        view.OnUpdate();
    });
    // Choosing a non-folder node clears the document path and lists that node instead. Going Up to
    // My Computer takes this path.
    QObject::connect(&pane, &CFolderTreeDlg::shellFolderSelected, &view,
                     [&](const ShellItemData* item) {
                         doc.SetPath({});
                         view.ListShellFolder(item);
                     });
    pane.show();
    view.show();
    // The tree fills its volumes asynchronously. Until they are there, no node is selected.
    ASSERT_TRUE(looktest::waitForVolumes(pane.m_wndTree));
    ASSERT_EQ(pane.GetSelectedPath(), at);
    // The initial listing is started by hand, as no selection change has happened yet.
    doc.SetPath(at);
    view.OnUpdate();
    // Gives the row showing a name, or -1 when the listing has none.
    const auto rowOf = [&view](const QString& name) {
        for (int row = 0; row < view.RowCount(); ++row)
            if (view.Text(row, kColumnName) == name)
                return row;
        return -1;
    };

    // OnItemDblClk is called directly rather than by mouse. The tree's selection then drives the
    // document path.
    view.OnItemDblClk(rowOf("DCIM"));
    EXPECT_EQ(pane.GetSelectedPath(), at + "/DCIM");
    EXPECT_EQ(doc.GetPath(), at + "/DCIM");
    EXPECT_GE(rowOf("IMG_0001.JPG"), 0);
    EXPECT_TRUE(view.OnUpdateUp());

    view.OnUp();
    EXPECT_EQ(doc.GetPath(), at);
    EXPECT_GE(rowOf("one.txt"), 0);

    // Going Up from the root selects no folder in the pane, and the view falls back to the drive
    // list with one row.
    view.OnUp();
    EXPECT_TRUE(pane.GetSelectedPath().isEmpty());
    EXPECT_TRUE(view.m_bDriveList);
    ASSERT_EQ(view.RowCount(), 1);
    EXPECT_FALSE(view.OnUpdateUp());

    // Row 0 is the only volume, and opening it selects its node and lists its root again.
    view.OnItemDblClk(0);
    EXPECT_EQ(pane.GetSelectedPath(), at);
    EXPECT_EQ(doc.GetPath(), at);
    EXPECT_GE(rowOf("DCIM"), 0);
}

// The list as a user meets it, saved to the build folder (wiper-browser.png) for a look by eye.
TEST(BrowserScreenshot, FatVolumeRoot) {
    // The picture needs the mounted FAT volume and is skipped without it.
    const QString at = sharedVolumes->mountPoint(Volume::Fat);
    if (at.isEmpty())
        GTEST_SKIP() << sharedVolumes->skipReason(Volume::Fat).toStdString();
    BrowserWindow window(at, "CARD");
    // A fixed size keeps one picture comparable with the next.
    window.view.resize(600, 220);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window.view));
    // Lets pending layout and paint events run before the grab.
    QCoreApplication::processEvents();
    const QImage image = window.view.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEMBRIX_BINARY_DIR "/wiper-browser.png")));
}

// The suffixes Fat and Ntfs name each case's medium in test names and filters.
INSTANTIATE_TEST_SUITE_P(Media, BrowserOnVolume, testing::Values(Volume::Fat, Volume::Ntfs),
                         [](const testing::TestParamInfo<Volume>& param) {
                             return param.param == Volume::Fat ? "Fat" : "Ntfs";
                         });

}  // namespace
