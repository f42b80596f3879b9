// Writing a file under a name and renaming without replacing, on the file systems a user saves
// to: a local folder, and an NTFS and a FAT volume mounted from image files through FUSE (their
// file systems lack the kernel's no-replace rename, FAT also hard and symbolic links). A link
// planted under the name is never followed, a taken name never replaced.

#include "platform/base/FileIo.h"
#include "platform/base/RenameNoReplace.h"
#include "platform/base/ReplacingFile.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

enum class Volume { Local, Ntfs, Fat };

void PrintTo(Volume v, std::ostream* os) {
    *os << (v == Volume::Local ? "Local" : v == Volume::Ntfs ? "Ntfs" : "Fat");
}

// The image files are made once per process and each is mounted while the process runs.
class Volumes : public ::testing::Environment {
public:
    // The folder to work in; empty (with the reason in skip) when the volume cannot be had.
    QString folder(Volume v) const {
        switch (v) {
            case Volume::Local:
                return dir_.filePath("local");
            case Volume::Ntfs:
                return ntfs_;
            case Volume::Fat:
                return fat_;
        }
        return {};
    }
    QString skipReason(Volume v) const { return v == Volume::Ntfs ? ntfsSkip_ : fatSkip_; }

    void SetUp() override {
        QDir().mkpath(dir_.filePath("local"));
        ntfs_ = mount("ntfs", {"mkntfs", "-q", "-F", "-f"}, {"ntfs-3g"}, ntfsSkip_);
        fat_ = mount("fat", {"mkfs.fat", "-C"}, {"fusefat", "-o", "rw+"}, fatSkip_);
    }
    void TearDown() override {
        for (const QString& at : {ntfs_, fat_})
            if (!at.isEmpty())
                testsupport::runTool("umount", {at});
    }

private:
    static QString tool(const QString& name) {
        QString path = QStandardPaths::findExecutable(name);
        return path.isEmpty() ? QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"}) : path;
    }
    // Makes an image of 8 MiB with make (the image path appended, for FAT the size in KiB)
    // and mounts it with mountTool (image and mount point appended).
    QString mount(const QString& kind, QStringList make, QStringList mountTool, QString& skip) {
        if (::geteuid() != 0) {
            skip = "needs root to mount through FUSE";
            return {};
        }
        const QString image = dir_.filePath(kind + ".img");
        const QString at = dir_.filePath(kind);
        QDir().mkpath(at);
        const QString maker = tool(make.takeFirst());
        const QString mounter = tool(mountTool.takeFirst());
        if (maker.isEmpty() || mounter.isEmpty()) {
            skip = kind + " tools are not installed";
            return {};
        }
        if (kind == "ntfs") {
            QFile f(image);
            if (!f.open(QIODevice::WriteOnly) || !f.resize(8 << 20)) {
                skip = "cannot make " + image;
                return {};
            }
            make << image;
        } else {
            make << image << "8192";
        }
        if (!testsupport::runTool(maker, make)) {
            skip = "cannot make the " + kind + " image";
            return {};
        }
        if (!testsupport::runTool(mounter, mountTool << image << at)) {
            skip = "cannot mount the " + kind + " image";
            return {};
        }
        return at;
    }

    QTemporaryDir dir_;
    QString ntfs_, fat_, ntfsSkip_, fatSkip_;
};

Volumes* volumes = nullptr;
const auto* const registered =
    ::testing::AddGlobalTestEnvironment(volumes = new Volumes);  // owned by gtest

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

bool put(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

bool write(const QString& folder, const QString& name, const QByteArray& data, bool commit) {
    platform::ReplacingFile out(QFile::encodeName(folder + "/" + name).toStdString());
    if (out.fd() < 0) {
        ADD_FAILURE() << std::strerror(out.error());
        return false;
    }
    if (!platform::writeAll(out.fd(), reinterpret_cast<const std::uint8_t*>(data.constData()),
                            static_cast<std::size_t>(data.size()))) {
        ADD_FAILURE() << std::strerror(errno);
        return false;
    }
    return !commit || out.commit();
}

class NoFollowWrite : public ::testing::TestWithParam<Volume> {
protected:
    void SetUp() override {
        base = volumes->folder(GetParam());
        if (base.isEmpty())
            GTEST_SKIP() << volumes->skipReason(GetParam()).toStdString();
        // A folder of this case's own on the shared volume.
        folder =
            base + "/" +
            QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name())
                .section('/', -1);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        outside = base + "/outside-" + QFileInfo(folder).fileName();
        QFile::remove(outside);
    }
    void TearDown() override {
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        if (!outside.isEmpty())
            QFile::remove(outside);
    }
    // A link at path to outside; false where the file system has no links.
    bool plantLink(const QString& path) { return QFile::link(outside, path); }
    QStringList entries() const {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

    QString base, folder, outside;
};

TEST_P(NoFollowWrite, ANewFileTakesTheNameOnlyWhenCommitted) {
    ASSERT_TRUE(put(folder + "/photo.jpg", "old"));
    ASSERT_TRUE(write(folder, "photo.jpg", "not committed", false));
    EXPECT_EQ(contents(folder + "/photo.jpg"), "old");
    EXPECT_EQ(entries(), QStringList{"photo.jpg"});

    ASSERT_TRUE(write(folder, "photo.jpg", "new", true));
    EXPECT_EQ(contents(folder + "/photo.jpg"), "new");
    ASSERT_TRUE(write(folder, "fresh.jpg", "fresh", true));
    EXPECT_EQ(contents(folder + "/fresh.jpg"), "fresh");
    EXPECT_EQ(entries(), (QStringList{"fresh.jpg", "photo.jpg"}));

    // A link under the name is replaced itself; where it points stays empty.
    if (!plantLink(folder + "/linked.jpg"))
        return;
    ASSERT_TRUE(write(folder, "linked.jpg", "saved", true));
    EXPECT_FALSE(QFileInfo(folder + "/linked.jpg").isSymLink());
    EXPECT_EQ(contents(folder + "/linked.jpg"), "saved");
    EXPECT_FALSE(QFileInfo::exists(outside)) << "written through the link";
}

TEST_P(NoFollowWrite, ARenameNeverReplacesWhatHasTheName) {
    ASSERT_TRUE(put(folder + "/a.TIF", "copy"));
    ASSERT_TRUE(put(folder + "/taken.NEF", "other"));
    QString error;
    EXPECT_FALSE(platform::renameNoReplace(folder + "/a.TIF", folder + "/taken.NEF", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(contents(folder + "/a.TIF"), "copy");
    EXPECT_EQ(contents(folder + "/taken.NEF"), "other");

    if (plantLink(folder + "/linked.NEF")) {
        EXPECT_FALSE(platform::renameNoReplace(folder + "/a.TIF", folder + "/linked.NEF"));
        EXPECT_TRUE(QFileInfo(folder + "/linked.NEF").isSymLink());
        EXPECT_FALSE(QFileInfo::exists(outside)) << "written through the link";
        QFile::remove(folder + "/linked.NEF");
    }

    EXPECT_TRUE(platform::renameNoReplace(folder + "/a.TIF", folder + "/a.NEF", &error))
        << error.toStdString();
    EXPECT_EQ(contents(folder + "/a.NEF"), "copy");
    EXPECT_EQ(entries(), (QStringList{"a.NEF", "taken.NEF"}));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NoFollowWrite,
                         ::testing::Values(Volume::Local, Volume::Ntfs, Volume::Fat),
                         [](const auto& p) {
                             switch (p.param) {
                                 case Volume::Local:
                                     return std::string("Local");
                                 case Volume::Ntfs:
                                     return std::string("Ntfs");
                                 case Volume::Fat:
                                     return std::string("Fat");
                             }
                             return std::string();
                         });

}  // namespace
