// A backup onto a file system that fills up half way (a small tmpfs, mounted as root): the
// failure is reported, an image it was to replace stays as it was and no partial file is left.

#include "ScanFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <random>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class FullBackupTarget : public ScanFixture, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override {
        if (mounted_)
            ::umount2(QFile::encodeName(small_).constData(), MNT_DETACH);
        ScanFixture::TearDown();
    }

    // A 1 MiB tmpfs at small/; false (with the reason) when it cannot be mounted.
    bool mountSmall(std::string& reason) {
        if (::geteuid() != 0) {
            reason = "needs root to mount a small file system";
            return false;
        }
        small_ = path("small");
        QDir(dir_.path()).mkdir("small");
        if (::mount("tmpfs", QFile::encodeName(small_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    "size=1m") != 0) {
            reason = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return false;
        }
        mounted_ = true;
        return true;
    }

    QString small_;
    bool mounted_ = false;
};

TEST_P(FullBackupTarget, FailureIsReportedAndTheOldImageStays) {
    const bool oldImage = GetParam();
    std::string reason;
    if (!mountSmall(reason))
        GTEST_SKIP() << reason;

    std::vector<std::uint8_t> bytes(2 * 1024 * 1024);
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = static_cast<std::uint8_t>(random());
    auto device = openImage(writeImage("source.img", bytes.size(), {{0, bytes}}));

    const QString target = small_ + "/backup.img";
    QByteArray before;
    if (oldImage) {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        ASSERT_EQ(old.write(QByteArray(600 * 1024, 'o')), 600 * 1024);
        old.close();
        before = readAll(target);
        yesNoAnswer_ = platform::PromptResult::Yes;
    }

    EXPECT_FALSE(device->saveImage(target));
    ASSERT_FALSE(prompts_.empty());
    EXPECT_EQ(prompts_.back().text, "Error writing to file " + target);
    EXPECT_EQ(prompts_.back().icon, platform::PromptIcon::Warning);
    const QStringList left = QDir(small_).entryList(QDir::Files | QDir::Hidden | QDir::System);
    EXPECT_EQ(left, oldImage ? QStringList{"backup.img"} : QStringList{})
        << "no partial file is left";
    if (oldImage) {
        EXPECT_TRUE(readAll(target) == before) << "the old image is intact";
    }
    EXPECT_FALSE(StatusDialog->Visible());
}

INSTANTIATE_TEST_SUITE_P(Targets, FullBackupTarget, ::testing::Bool(),
                         [](const auto& p) { return p.param ? "over_an_old_image" : "new_file"; });

}  // namespace
