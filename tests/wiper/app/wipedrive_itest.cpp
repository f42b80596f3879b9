// Wipe Drive as a user gives it: the command of the main window, the drive chosen in the drive
// selection, then the quick format, the free-space fill, the clean-up of the file system's
// records and the certificate, on a FAT image (fusefat) and an NTFS image (ntfs-3g) registered
// as removable media. Afterwards nothing of the old files is left in the image: no content, no
// name (long or short, live or deleted), nothing a carver (photorec) or an undelete listing
// (testdisk) finds, and the volume checks clean. Another card in a second reader is left as it
// was, and the main window keeps showing the wiped card (never the other one) while the
// certificate is up. Needs root and FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <unistd.h>

#include <algorithm>

#include "StartedWiper.h"
#include "VolumeLooks.h"
#include "platform/base/ProgramPaths.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/RemovableVolumes.h"
#include "platform/testing/FakeRegistry.h"
#include "support/BuildFixture.h"
#include "support/ModalPrompts.h"
#include "support/ScopedEnvironment.h"
#include "support/ToolRun.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/drive/CDriveSelectDlg.h"
#include "wiper/app/drive/CFormatDlg.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/app/wipe/CReportDlg.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

constexpr int kWaitMs = 10 * 60 * 1000;

// What the medium holds before the wipe; every name and every content must be gone after it.
const QByteArray kLetterText = "Tembrix old letter to the bank, account 0815-4711. ";
const QByteArray kDiaryText = "Tembrix deleted diary page, never to be read again. ";
struct OldFile {
    const char* path;       // on the volume
    const char* shortName;  // the 8.3 name FAT keeps beside the long one; "" on NTFS
    bool deleted;           // deleted before the wipe
};
constexpr OldFile kOldFiles[] = {
    {"Holiday secret photo.jpg", "HOLIDA~1JPG", false},
    {"Letters to the bank.txt", "LETTER~1TXT", false},
    {"Tembrix private folder/Tax return draft.txt", "TAXRET~1TXT", false},
    {"Deleted diary of Anna.txt", "DELETE~1TXT", true},
    {"Deleted portrait of Anna.jpg", "DELETE~2JPG", true},
};

enum class DriveKind { Fat, Ntfs };

void PrintTo(DriveKind k, std::ostream* os) {
    *os << (k == DriveKind::Fat ? "Fat" : "Ntfs");
}

QByteArray contentOf(const OldFile& file, const QByteArray& jpeg) {
    const QString name = QString::fromLatin1(file.path);
    if (name.endsWith(".jpg"))
        return jpeg;
    return (file.deleted ? kDiaryText : kLetterText).repeated(2000);
}

// A JPEG photo made once per build (photorec finds it by its signature).
testsupport::BuiltFixture photo() {
    return testsupport::toolFixture(
        "wipedrive-photo", {{"convert", "-size", "320x240", "gradient:red-blue", "-quality", "92",
                             "{dir}/photo.jpg"}});
}

// A blank FAT16 or NTFS image of 24 MiB, made once per build.
testsupport::BuiltFixture blankImage(DriveKind kind) {
    if (kind == DriveKind::Fat)
        return testsupport::toolFixture("wipedrive-fat",
                                        {{"truncate", "-s", "24M", "{dir}/v.img"},
                                         {"mkfs.fat", "-F", "16", "-n", "OLDCARD", "{dir}/v.img"}});
    return testsupport::toolFixture("wipedrive-ntfs",
                                    {{"truncate", "-s", "24M", "{dir}/v.img"},
                                     {"mkntfs", "-F", "-Q", "-q", "-L", "OLDCARD", "{dir}/v.img"}});
}

QByteArray utf16(const QString& text) {
    QByteArray out;
    for (const QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

// The image of this case: filled with the old files (through mtools for FAT, so that long and
// short names exist, through the ntfs-3g mount for NTFS), mounted, and registered as drive E.
class Medium {
public:
    explicit Medium(DriveKind kind) : kind_(kind) {}
    ~Medium() {
        unmount();
        if (otherMounted_ && !testsupport::runTool("umount", {otherMountPoint_}))
            testsupport::runTool("fusermount", {"-u", otherMountPoint_});
    }

    // Empty when ready, else why the case cannot run.
    QString make() {
        if (::geteuid() != 0)
            return "needs root to mount through FUSE";
        if (!QFile::exists("/dev/fuse"))
            return "no FUSE";
        const QStringList tools =
            kind_ == DriveKind::Fat
                ? QStringList{"mkfs.fat", "mcopy", "mdel", "fusefat", "fsck.fat"}
                : QStringList{"mkntfs", "ntfs-3g", "ntfsfix"};
        if (const QString missing = testsupport::missingTool(tools + QStringList{"convert"});
            !missing.isEmpty())
            return missing + " is not installed";
        const testsupport::BuiltFixture blank = blankImage(kind_);
        const testsupport::BuiltFixture picture = photo();
        for (const testsupport::BuiltFixture* f : {&blank, &picture})
            if (!f->error.isEmpty())
                return f->error;
        QFile jpeg(picture.file("photo.jpg"));
        if (!jpeg.open(QIODevice::ReadOnly))
            return "cannot read the photo";
        jpeg_ = jpeg.readAll();
        image_ = dir_.filePath("card.img");
        mountPoint_ = dir_.filePath("card");
        if (!QFile::copy(blank.file("v.img"), image_) || !QDir().mkpath(mountPoint_))
            return "cannot copy the image";
        QString log;
        if (kind_ == DriveKind::Fat) {
            if (!fillWithMtools(log))
                return "cannot fill the FAT image: " + log;
            if (!testsupport::runTool("fusefat", {"-o", "rw+", image_, mountPoint_}, &log))
                return "cannot mount: " + log;
            mounted_ = true;
        } else {
            if (!testsupport::runTool("ntfs-3g", {image_, mountPoint_}, &log))
                return "cannot mount: " + log;
            mounted_ = true;
            if (!fillThroughMount())
                return "cannot fill the NTFS volume";
        }
        // Another card in a second reader, which the wipe must leave alone, also in the tree.
        const testsupport::BuiltFixture other = testsupport::toolFixture(
            "wipedrive-other", {{"truncate", "-s", "4M", "{dir}/v.img"},
                                {"mkfs.fat", "-F", "12", "-n", "KEEPCARD", "{dir}/v.img"}});
        if (!other.error.isEmpty())
            return other.error;
        otherMountPoint_ = dir_.filePath("keep");
        if (!QFile::copy(other.file("v.img"), dir_.filePath("keep.img")) ||
            !QDir().mkpath(otherMountPoint_))
            return "cannot copy the other card's image";
        if (!testsupport::runTool("fusefat",
                                  {"-o", "rw+", dir_.filePath("keep.img"), otherMountPoint_}, &log))
            return "cannot mount the other card: " + log;
        otherMounted_ = true;
        QFile keep(otherMountPoint_ + "/KEEP.TXT");
        if (!keep.open(QIODevice::WriteOnly) || keep.write(kLetterText) < 0)
            return "cannot write on the other card";
        keep.close();
        QFile table(dir_.filePath("devices.ini"));
        if (!table.open(QIODevice::WriteOnly))
            return "cannot write the device table";
        QTextStream(&table) << "[E]\npath=card.img\nmedia=removable\n"
                            << "[F]\npath=keep.img\nmedia=removable\n";
        return {};
    }

    void unmount() {
        if (!mounted_)
            return;
        if (!testsupport::runTool("umount", {mountPoint_}))
            testsupport::runTool("fusermount", {"-u", mountPoint_});
        mounted_ = false;
    }

    QString table() const { return dir_.filePath("devices.ini"); }
    const QString& image() const { return image_; }
    const QString& mountPoint() const { return mountPoint_; }
    const QString& otherMountPoint() const { return otherMountPoint_; }
    const QByteArray& jpeg() const { return jpeg_; }
    QString scratch(const QString& name) const { return dir_.filePath(name); }

private:
    bool fillWithMtools(QString& log) {
        const QString folder = dir_.filePath("src");
        QDir().mkpath(folder);
        if (!testsupport::runTool("mmd", {"-i", image_, "::Tembrix private folder"}, &log))
            return false;
        for (const OldFile& f : kOldFiles) {
            const QString source = folder + "/" + QString::number(&f - kOldFiles);
            QFile out(source);
            if (!out.open(QIODevice::WriteOnly) || out.write(contentOf(f, jpeg_)) < 0)
                return false;
            out.close();
            if (!testsupport::runTool("mcopy", {"-i", image_, source, QString("::") + f.path},
                                      &log))
                return false;
        }
        for (const OldFile& f : kOldFiles)
            if (f.deleted &&
                !testsupport::runTool("mdel", {"-i", image_, QString("::") + f.path}, &log))
                return false;
        return true;
    }

    bool fillThroughMount() {
        if (!QDir(mountPoint_).mkpath("Tembrix private folder"))
            return false;
        for (const OldFile& f : kOldFiles) {
            QFile out(mountPoint_ + "/" + f.path);
            if (!out.open(QIODevice::WriteOnly) || out.write(contentOf(f, jpeg_)) < 0)
                return false;
        }
        ::sync();
        for (const OldFile& f : kOldFiles)
            if (f.deleted && !QFile::remove(mountPoint_ + "/" + f.path))
                return false;
        ::sync();
        return true;
    }

    DriveKind kind_;
    QTemporaryDir dir_;
    QString image_;
    QString mountPoint_;
    QString otherMountPoint_;
    QByteArray jpeg_;
    bool mounted_ = false;
    bool otherMounted_ = false;
};

// Every file photorec carves out of the image.
QList<QByteArray> carve(const Medium& medium, const QString& name, QString& log) {
    const QString out = medium.scratch(name);
    QList<QByteArray> found;
    if (!testsupport::runTool("photorec",
                              {"/log", "/d", out, "/cmd", medium.image(),
                               "partition_none,fileopt,everything,enable,search"},
                              &log, medium.scratch("")))
        return found;
    QDirIterator it(medium.scratch(""), {name + "*"}, QDir::Dirs);
    while (it.hasNext()) {
        QDirIterator files(it.next(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            if (!f.fileName().endsWith("report.xml") && f.open(QIODevice::ReadOnly))
                found << f.readAll();
        }
    }
    return found;
}

// What testdisk lists of the root folder, deleted entries included.
QString undeleteListing(const Medium& medium, QString& log) {
    const QString folder = medium.scratch("testdisk");
    QDir().mkpath(folder);
    testsupport::runTool("testdisk", {"/log", "/cmd", medium.image(), "advanced,list"}, &log,
                         folder);
    QFile listing(folder + "/testdisk.log");
    return listing.open(QIODevice::ReadOnly) ? QString::fromUtf8(listing.readAll()) : QString();
}

// The user: picks drive E in the drive selection and presses OK, presses Start in the format
// window, and closes the certificate, noting what the main window shows meanwhile (the folder of
// the tree's selection and the rows of the list).
class User {
public:
    User(QString mountPoint, const CMainFrame* frame)
        : mountPoint_(std::move(mountPoint)), frame_(frame) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { answer(); });
        timer_.start(20);
    }
    int selections = 0;
    int starts = 0;
    QStringList offered;
    QStringList certificates;
    QString shownFolder;
    QStringList shownRows;

private:
    void answer() {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr || !shown->isVisible())
            return;
        if (auto* dialog = dynamic_cast<CDriveSelectDlg*>(shown)) {
            if (dialog->result() != 0 || chosen_ == dialog || dialog->Listing())
                return;
            chosen_ = dialog;
            ++selections;
            auto* list = dialog->findChild<QTreeWidget*>(QString::number(res::IDC_DRIVE_LIST));
            for (int row = 0; list != nullptr && row < list->topLevelItemCount(); ++row) {
                offered << list->topLevelItem(row)->text(0);
                if (list->topLevelItem(row)->text(0).contains(mountPoint_))
                    list->setCurrentItem(list->topLevelItem(row));
            }
            // Clicked from the event loop: the format window then runs modally inside it, and
            // this timer (which Qt never re-enters) answers it from there.
            QTimer::singleShot(0, dialog->findChild<QPushButton*>(QString::number(res::IDOK)),
                               &QPushButton::click);
        } else if (auto* format = dynamic_cast<CFormatDlg*>(shown)) {
            // The format window waits for Start; the automation answers the rest.
            auto* start = format->findChild<QPushButton*>(QStringLiteral("start"));
            if (format != started_ && start != nullptr && start->isEnabled()) {
                started_ = format;
                ++starts;
                QTimer::singleShot(0, start, &QPushButton::click);
            }
        } else if (auto* certificate = dynamic_cast<CReportDlg*>(shown)) {
            certificates << certificate->report();
            shownFolder = frame_->GetFolderTree()->GetSelectedPath();
            const CDorvaneView* view = frame_->MDIGetActive()->GetActiveView();
            for (int row = 0; row < view->RowCount(); ++row)
                shownRows << view->Text(row, 0);
            certificate->reject();
        }
    }
    QString mountPoint_;
    const CMainFrame* frame_;
    const CDriveSelectDlg* chosen_ = nullptr;
    const CFormatDlg* started_ = nullptr;
    QTimer timer_;
};

class WipeDrive : public testing::TestWithParam<DriveKind> {
protected:
    void SetUp() override {
        if (const QString why = medium_.make(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        qputenv(platform::kDeviceTableVariable, QFile::encodeName(medium_.table()));
        wiper_.Start();
        if (HasFatalFailure())
            return;
        frame_ = wiper_.frame;
    }
    void TearDown() override {
        wiper_.Stop();
        qunsetenv(platform::kDeviceTableVariable);
    }

    QByteArray imageBytes() const {
        QFile image(medium_.image());
        return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
    }

    Medium medium_{GetParam()};
    StartedWiper wiper_;
    QStringList boxes_;
    testsupport::ScopedModalPrompts prompts_{[this](const platform::PromptRequest& request) {
        boxes_ << request.text;
        return platform::PromptResult::Ok;
    }};
    CMainFrame* frame_ = nullptr;
};

TEST_P(WipeDrive, LeavesAFreshEmptyVolumeWithNothingOfTheOldFilesInTheImage) {
    const bool fat = GetParam() == DriveKind::Fat;
    const QString root = medium_.mountPoint();
    // Before: the old content is in the image and the tools find it (the checks below can fail).
    {
        const QByteArray before = imageBytes();
        ASSERT_TRUE(before.contains(kLetterText) && before.contains(kDiaryText));
        ASSERT_TRUE(before.contains(medium_.jpeg().left(4096)));
        if (!testsupport::findTool("photorec").isEmpty()) {
            QString carveLog;
            const QList<QByteArray> carved = carve(medium_, "control", carveLog);
            EXPECT_TRUE(std::any_of(carved.begin(), carved.end(),
                                    [&](const QByteArray& file) {
                                        return file.contains(medium_.jpeg().mid(1024, 512));
                                    }))
                << "photorec finds the old photo before the wipe: " << carveLog.toStdString();
        }
    }

    // The user looks at the card before wiping it: its node is selected in the tree, beside
    // the other card's.
    CShellTreeCtrl& tree = frame_->GetFolderTree()->m_wndTree;
    for (QTreeWidgetItemIterator it(&tree); *it != nullptr; ++it)
        if (tree.GetItemPath(*it) == root)
            tree.setCurrentItem(*it);
    QCoreApplication::processEvents();
    ASSERT_EQ(frame_->GetFolderTree()->GetSelectedPath(), root);
    ASSERT_EQ(tree.FirstAncestorNode()->childCount(), 2);

    User user(root, frame_);
    // The format runs inside the command; the wipe it starts holds the wipe slot until its
    // worker has ended.
    frame_->OnCommand(res::ID_WIPE_DRIVE);
    ASSERT_TRUE(QTest::qWaitFor([] { return !WipeSlot::Busy(); }, kWaitMs));
    // Meanwhile the main window showed the wiped card, its root folder empty, or My Computer
    // while the card was away (the wipe locks it for its last clean-up); never the other card.
    EXPECT_TRUE(user.shownFolder == root || user.shownFolder.isEmpty())
        << user.shownFolder.toStdString();
    if (user.shownFolder == root) {
        user.shownRows.removeAll("System Volume Information");
        EXPECT_TRUE(user.shownRows.isEmpty()) << user.shownRows.join(" | ").toStdString();
    }
    // Once it is back, the wiped card is selected (the wipe's end relists the windows).
    EXPECT_TRUE(
        looktest::waitFor([&] { return frame_->GetFolderTree()->GetSelectedPath() == root; }));
    EXPECT_TRUE(QFileInfo::exists(medium_.otherMountPoint() + "/KEEP.TXT"));
    EXPECT_EQ(user.selections, 1);
    EXPECT_EQ(user.starts, 1);
    EXPECT_TRUE(user.offered.contains("OLDCARD (" + root + ")") ||
                user.offered.contains("Removable Disk (" + root + ")"))
        << user.offered.join(" | ").toStdString();

    // A fresh volume, mounted again where it was, without a label and without any file.
    const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
    const platform::RemovableVolume* volume = volumes.volumeOf(root.toStdString());
    ASSERT_NE(volume, nullptr) << "mounted again";
    EXPECT_EQ(volume->label, "");
    EXPECT_EQ(volume->fileSystem, fat ? "FAT" : "NTFS");
    QStringList left =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    left.removeAll("System Volume Information");
    EXPECT_TRUE(left.isEmpty()) << left.join(" | ").toStdString();

    medium_.unmount();
    QString log;
    if (fat)
        EXPECT_TRUE(testsupport::runTool("fsck.fat", {"-n", medium_.image()}, &log))
            << log.toStdString();
    else
        EXPECT_TRUE(testsupport::runTool("ntfsfix", {"-n", medium_.image()}, &log))
            << log.toStdString();

    const QByteArray after = imageBytes();
    EXPECT_FALSE(after.contains(kLetterText.left(24))) << "live content";
    EXPECT_FALSE(after.contains(kDiaryText.left(24))) << "deleted content";
    EXPECT_FALSE(after.contains(medium_.jpeg().mid(1024, 512))) << "photo content";
    EXPECT_FALSE(after.contains("OLDCARD")) << "old label";
    for (const OldFile& f : kOldFiles) {
        const QString name = QString::fromLatin1(f.path).section('/', -1);
        SCOPED_TRACE(name.toStdString());
        // A long FAT name is stored in pieces of five, six and two characters.
        EXPECT_FALSE(after.contains(utf16(name.left(5)))) << "long name";
        EXPECT_FALSE(after.contains(name.left(10).toLatin1())) << "name";
        if (fat) {
            EXPECT_FALSE(after.contains(QByteArray(f.shortName).left(8))) << "short name";
        }
    }
    EXPECT_FALSE(after.contains(utf16("Tembrix private"))) << "folder name";
    EXPECT_FALSE(after.contains("WIPESP")) << "no trace of the fill folder";
    if (fat) {
        EXPECT_FALSE(after.contains(utf16("WipeS"))) << "no trace of the fill folder";
    }

    if (!testsupport::findTool("photorec").isEmpty()) {
        QString carveLog;
        const QList<QByteArray> carved = carve(medium_, "carved", carveLog);
        // It may carve the fresh file system's own structures; nothing of the old files.
        for (const QByteArray& file : carved) {
            EXPECT_FALSE(file.contains(kLetterText.left(24)) || file.contains(kDiaryText.left(24)));
            EXPECT_FALSE(file.contains(medium_.jpeg().mid(1024, 512)));
        }
    }
    if (!testsupport::findTool("testdisk").isEmpty()) {
        QString listLog;
        const QString listing = undeleteListing(medium_, listLog);
        for (const OldFile& f : kOldFiles) {
            const QString name = QString::fromLatin1(f.path).section('/', 0, 0);
            EXPECT_FALSE(listing.contains(name.left(10), Qt::CaseInsensitive))
                << name.toStdString() << "\n"
                << listing.toStdString();
        }
    }

    // The end the user is told: "Wipe is Complete" and the certificate of the drive.
    EXPECT_EQ(boxes_, QStringList{skarvel::LoadResString(res::IDS_WIPE_COMPLETE)});
    ASSERT_EQ(user.certificates.size(), 1);
    EXPECT_TRUE(user.certificates[0].contains(root)) << user.certificates[0].toStdString();
}

INSTANTIATE_TEST_SUITE_P(Volumes, WipeDrive, testing::Values(DriveKind::Fat, DriveKind::Ntfs),
                         [](const auto& p) { return p.param == DriveKind::Fat ? "Fat" : "Ntfs"; });

}  // namespace
