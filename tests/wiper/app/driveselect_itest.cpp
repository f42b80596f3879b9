// The drive selection on real FAT volumes (fusefat) when the card is changed between the listing
// and OK: another card in the same reader (the same loop device and mount point, other contents)
// or another image file at the same path is refused and nothing is formatted or wiped; the same
// card taken out and mounted again is still the user's choice. Needs root, loop devices, mkfs.fat
// and fusefat; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <memory>

#include "VolumeLooks.h"
#include "platform/desktop/IniProfile.h"
#include "support/LoopDevice.h"
#include "support/ModalPrompts.h"
#include "support/ToolRun.h"
#include "tests/support/FreshConfigHome.h"
#include "wiper/app/drive/CDriveSelectDlg.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/methods/SessionMethod.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

enum class Swap { OtherCardInTheReader, OtherImageAtThePath, SameCardAgain };

struct SwapCase {
    const char* name;
    Swap swap;
    bool refused;
};

void PrintTo(const SwapCase& c, std::ostream* os) {
    *os << c.name;
}

class DriveSelectSwap : public testsupport::FreshConfigHome,
                        public testing::WithParamInterface<std::tuple<SwapCase, int>> {
public:
    void unmount() {
        if (mounted_)
            ::umount2(QFile::encodeName(mountPoint_).constData(), 0);
        mounted_ = false;
    }

protected:
    void TearDown() override {
        unmount();
        FreshConfigHome::TearDown();
    }

    // A FAT image with that volume serial number and no label (both cards look alike by name).
    QString makeCard(const QString& name, const QString& serial) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || !f.resize(4 << 20))
            return {};
        f.close();
        QString log;
        return testsupport::runTool("mkfs.fat", {"-i", serial, path}, &log) ? path : QString();
    }
    bool mount(const QString& source) {
        if (!testsupport::runTool("fusefat", {"-o", "rw+", source, mountPoint_}, &log_))
            return false;
        mounted_ = true;
        return true;
    }

    QTemporaryDir dir_;
    QString mountPoint_ = dir_.filePath("card");
    QString log_;
    bool mounted_ = false;
};

TEST_P(DriveSelectSwap, OnlyTheCardThatWasListedIsWiped) {
    const auto& [c, mode] = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount";
    if (const QString missing = testsupport::missingTool({"mkfs.fat", "fusefat", "losetup"});
        !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString() << " is not installed";
    const QString first = makeCard("first.img", "1111AAAA");
    const QString other = makeCard("other.img", "2222BBBB");
    ASSERT_FALSE(first.isEmpty() || other.isEmpty());
    ASSERT_TRUE(QDir().mkpath(mountPoint_));

    // The reader is a loop device over the first card; an image at a path is its own medium.
    std::unique_ptr<testsupport::LoopDevice> reader;
    QString source = first;
    if (c.swap != Swap::OtherImageAtThePath) {
        reader = std::make_unique<testsupport::LoopDevice>(first.toStdString());
        if (!reader->attached())
            GTEST_SKIP() << reader->skipReason();
        source = QString::fromStdString(reader->path());
    }
    // Unmounted before the loop device goes.
    const std::unique_ptr<DriveSelectSwap, void (*)(DriveSelectSwap*)> unmountFirst(
        this, [](DriveSelectSwap* t) { t->unmount(); });
    ASSERT_TRUE(mount(source)) << log_.toStdString();

    platform::IniProfile profile(platform::skarvelProfileFile());
    SessionMethod session;
    QStringList boxes;
    testsupport::ScopedModalPrompts prompts{[&](const platform::PromptRequest& request) {
        boxes << request.text;
        return platform::PromptResult::Ok;
    }};
    QStringList steps;
    CDriveSelectDlg dialog(nullptr, profile, session);
    dialog.SetMode(mode);
    dialog.SetVolumeSource([&] {
        platform::RemovableVolume v;
        v.source = source.toStdString();
        v.mountPoint = mountPoint_.toStdString();
        v.fileSystem = "FAT";
        return platform::RemovableVolumes({v});
    });
    dialog.SetFormatStep([&](QWidget*, const QString& root) {
        steps << "format " + root;
        return 1;
    });
    dialog.SetWipeStep([&](std::unique_ptr<CWipeEngine>& engine, const QString& root) {
        steps << "wipe " + root;
        engine.reset();
        return true;
    });
    dialog.show();
    ASSERT_TRUE(looktest::waitFor([&dialog] { return !dialog.Listing(); }));
    auto& list = *dialog.findChild<QTreeWidget*>(QString::number(res::IDC_DRIVE_LIST));
    ASSERT_EQ(list.topLevelItemCount(), 1);
    list.setCurrentItem(list.topLevelItem(0));

    // The card is taken out and one is put in (or mounted) again at the same place.
    unmount();
    switch (c.swap) {
        case Swap::OtherCardInTheReader: {
            QFile card(other);
            QFile node(source);
            ASSERT_TRUE(card.open(QIODevice::ReadOnly) && node.open(QIODevice::WriteOnly));
            ASSERT_EQ(node.write(card.readAll()), card.size());
            ASSERT_EQ(::fsync(node.handle()), 0);
            break;
        }
        case Swap::OtherImageAtThePath:
            ASSERT_TRUE(QFile::remove(first) && QFile::rename(other, first));
            break;
        case Swap::SameCardAgain:
            break;
    }
    ASSERT_TRUE(mount(source)) << log_.toStdString();

    dialog.findChild<QPushButton*>(QString::number(res::IDOK))->click();
    ASSERT_TRUE(looktest::waitFor([&dialog] { return !dialog.Checking() && !dialog.Listing(); }));

    if (c.refused) {
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].contains("Another medium is now mounted at " + mountPoint_))
            << boxes[0].toStdString();
        EXPECT_TRUE(steps.isEmpty()) << steps.join(", ").toStdString();
        EXPECT_TRUE(dialog.isVisible());
    } else {
        EXPECT_EQ(steps.last(), "wipe " + mountPoint_);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cards, DriveSelectSwap,
    testing::Combine(
        testing::Values(SwapCase{"OtherCardInTheReader", Swap::OtherCardInTheReader, true},
                        SwapCase{"OtherImageAtThePath", Swap::OtherImageAtThePath, true},
                        SwapCase{"SameCardAgain", Swap::SameCardAgain, false}),
        testing::Values(0, 1)),
    [](const auto& param) {
        return std::string(std::get<0>(param.param).name) + "Mode" +
               std::to_string(std::get<1>(param.param));
    });

}  // namespace
