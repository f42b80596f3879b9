// The Output panel's attribute row on real volumes: a FAT volume mounted by the kernel shows
// its own attribute byte, an NTFS volume mounted by ntfs-3g its own attribute word. Needs root,
// a loop device and, for NTFS, FUSE.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <array>

#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "support/BuildFixture.h"
#include "support/LoopDevice.h"
#include "wiper/app/browser/FileAttributes.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/engine/NtfsCheckSupport.h"

namespace {

// 8 * 1024 * 1024 bytes, the size the fixture's description gives as 8MiB; mkfs.fat formats it as
// FAT16 with one sector per cluster.
constexpr qint64 kFatBytes = 8 * 1024 * 1024;

// When mkfs.fat cannot be found the fixture comes back marked missing with that reason, so the
// tests skip instead of failing.
testsupport::BuiltFixture fatImage() {
    if (testsupport::findTool("mkfs.fat").isEmpty())
        return {{}, "mkfs.fat is not installed", true};
    return testsupport::buildFixture(
        "attributes-fat", "mkfs.fat -F 16 -s 1 8MiB", [](const QString& dir) -> QString {
            QFile image(dir + "/fat.img");
            // resize makes the new file the full size, so mkfs.fat has an existing 8 MiB file to
            // format; it is closed before the tool runs.
            if (!image.open(QIODevice::WriteOnly) || !image.resize(kFatBytes))
                return "cannot create " + image.fileName();
            image.close();
            QString log;
            return testsupport::runTool("mkfs.fat", {"-F", "16", "-s", "1", image.fileName()}, &log)
                       ? QString()
                       : log;
        });
}

// A copy of a volume image on a loop device, mounted for the life of the object.
class MountedVolume {
public:
    MountedVolume(const QString& image, const QStringList& mountCommand) {
        // Each volume works on its own copy, so files written and attributes set in one test do
        // not reach the image the next test copies.
        if (!dir_.isValid() || !QFile::copy(image, dir_.filePath("volume.img"))) {
            reason_ = "cannot copy the image";
            return;
        }
        loop_ =
            std::make_unique<testsupport::LoopDevice>(dir_.filePath("volume.img").toStdString());
        if (!loop_->attached()) {
            reason_ = loop_->skipReason();
            return;
        }
        mountPoint_ = dir_.filePath("mnt");
        QDir().mkpath(mountPoint_);
        // The first entry is the program and the rest its options; the device and the mount point
        // follow, e.g. {"mount", "-t", "vfat"} runs mount -t vfat <loop device> <dir>/mnt.
        QStringList args = mountCommand.mid(1);
        args << QString::fromStdString(loop_->path()) << mountPoint_;
        QString log;
        if (!testsupport::runTool(mountCommand.first(), args, &log)) {
            reason_ = "cannot mount: " + log.toStdString();
            // An empty mount point makes mounted() false and keeps the destructor from unmounting.
            mountPoint_.clear();
        }
    }
    ~MountedVolume() {
        // The destructor body runs before the members end, so the volume is unmounted before the
        // loop device in loop_ and the folder in dir_ go.
        if (!mountPoint_.isEmpty())
            testsupport::runTool("umount", {mountPoint_});
    }
    MountedVolume(const MountedVolume&) = delete;
    MountedVolume& operator=(const MountedVolume&) = delete;

    bool mounted() const { return !mountPoint_.isEmpty(); }
    const std::string& skipReason() const { return reason_; }
    QString path(const QString& name) const { return mountPoint_ + '/' + name; }
    const QString& root() const { return mountPoint_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::LoopDevice> loop_;
    QString mountPoint_;
    std::string reason_;
};

// True only when the file opens and all six bytes of marker are written.
bool createFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("marker") == 6;
}

// A fresh panel on the volume's root per call; the attribute row is taken to be the last row of
// its list, and an empty string comes back when the list has none.
QString attributeRow(const MountedVolume& volume, const QString& name) {
    COutputPanel panel;
    panel.SetFolder(volume.root());
    panel.ShowProperties(name);
    const int rows = panel.list()->topLevelItemCount();
    return rows > 0 ? panel.list()->topLevelItem(rows - 1)->text(0) : QString();
}

TEST(VolumeAttributes, FatAttributeByte) {
    const testsupport::BuiltFixture image = fatImage();
    if (image.missing)
        GTEST_SKIP() << image.error.toStdString();
    ASSERT_TRUE(image.error.isEmpty()) << image.error.toStdString();
    MountedVolume volume(image.file("fat.img"), {"mount", "-t", "vfat"});
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason();
    ASSERT_TRUE(createFile(volume.path("plain.jpg")));
    ASSERT_TRUE(createFile(volume.path("kept.jpg")));
    ASSERT_TRUE(QDir().mkdir(volume.path("DCIM")));
    {
        // The handle closes its descriptor at the end of this block, before the panel reads the
        // attributes.
        platform::FileHandle fd(
            ::open(QFile::encodeName(volume.path("kept.jpg")).constData(), O_RDONLY | O_CLOEXEC));
        // FAT_IOCTL_SET_ATTRIBUTES takes the new attribute bits as a 32-bit value through the
        // pointer; the plain file created above is expected to show Archive alone and the folder
        // nothing.
        std::uint32_t bits = fileattr::ReadOnly | fileattr::Hidden | fileattr::Archive;
        ASSERT_EQ(::ioctl(fd.get(), FAT_IOCTL_SET_ATTRIBUTES, &bits), 0);
    }
    EXPECT_EQ(attributeRow(volume, "kept.jpg"), "Attribute :(ReadOnly) (Hidden) (Archive) ");
    EXPECT_EQ(attributeRow(volume, "plain.jpg"), "Attribute :(Archive) ");
    EXPECT_EQ(attributeRow(volume, "DCIM"), "Attribute :");
}

// The root folder of a FAT volume keeps no time: its properties (a volume clicked under My
// Computer) show no date rather than 1 January 1970, however the volume is mounted.
TEST(VolumeAttributes, FatRootShowsNoDateItDoesNotKeep) {
    const testsupport::BuiltFixture image = fatImage();
    if (image.missing)
        GTEST_SKIP() << image.error.toStdString();
    ASSERT_TRUE(image.error.isEmpty()) << image.error.toStdString();
    // A mounter that is missing or fails only skips its own pass; the count decides whether the
    // whole test skips.
    int mounted = 0;
    for (const QStringList& mount :
         {QStringList{"mount", "-t", "vfat"}, QStringList{"fusefat", "-o", "rw+"}}) {
        SCOPED_TRACE(mount.first().toStdString());
        if (testsupport::findTool(mount.first()).isEmpty())
            continue;
        MountedVolume volume(image.file("fat.img"), mount);
        if (!volume.mounted())
            continue;
        ++mounted;
        COutputPanel panel;
        // The root itself is shown, without SetFolder, as when a volume is clicked under My
        // Computer.
        panel.ShowProperties(volume.root());
        QStringList rows;
        for (int row = 0; row < panel.list()->topLevelItemCount(); ++row)
            rows << panel.list()->topLevelItem(row)->text(0);
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows[2], "Type :Folder");
        for (const QString& row : rows) {
            EXPECT_FALSE(row.startsWith("Last Modified")) << row.toStdString();
            EXPECT_FALSE(row.startsWith("Last Accessed")) << row.toStdString();
            // 1970 is the year a zero Unix time prints as.
            EXPECT_FALSE(row.contains("1970")) << row.toStdString();
        }
    }
    if (mounted == 0)
        GTEST_SKIP() << "no FAT volume could be mounted";
}

TEST(VolumeAttributes, NtfsAttributeWord) {
    const testsupport::BuiltFixture image = ntfscheck::ntfsImage();
    // A missing image fixture and a missing ntfs-3g are both reported as ntfs-3g not installed.
    if (image.missing || testsupport::findTool("ntfs-3g").isEmpty())
        GTEST_SKIP() << "ntfs-3g is not installed";
    ASSERT_TRUE(image.error.isEmpty()) << image.error.toStdString();
    MountedVolume volume(image.file("ntfs.img"), {"ntfs-3g"});
    if (!volume.mounted())
        GTEST_SKIP() << volume.skipReason();
    ASSERT_TRUE(createFile(volume.path("notes.txt")));
    // Hidden, system and archive, in the big-endian form of the attribute word.
    const std::array<std::uint8_t, 4> word = {0, 0, 0, 0x26};
    // ntfs-3g offers the attribute word through this extended attribute, most significant byte
    // first, so 0x26 in the last byte is 0x20 archive + 0x04 system + 0x02 hidden.
    ASSERT_EQ(::setxattr(QFile::encodeName(volume.path("notes.txt")).constData(),
                         "system.ntfs_attrib_be", word.data(), word.size(), 0),
              0);
    // The panel names the three attributes in this order, not in the order of their bits.
    EXPECT_EQ(attributeRow(volume, "notes.txt"), "Attribute :(Hidden) (Archive) (System) ");
}

}  // namespace
