// The device page on real media: an image file and a loop device, each holding a FAT file
// system with a label and mounted through FUSE, are listed with what a Linux user knows them by
// (node or file, label, mount point), and so is an image file chosen for the image entry.
// Needs root, a loop device, FUSE, mkfs.fat and fusefat; skips with the reason otherwise.

#include "platform/base/ProgramPaths.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "recovery/app/mainform.h"
#include "recovery/app/screen1.h"
#include "recovery/app/screen2.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/devices.h"
#include "recovery/engine/pdiskio.h"
#include "support/LoopDevice.h"
#include "support/QtPrinters.h"
#include "support/RecoveryProgram.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeWidget>
#include <memory>
#include <optional>

namespace {

// Two FAT volumes made once for the binary: "PHOTOS" in an image file, "CARD" behind a loop
// device; both mounted read-only through FUSE, and a device table naming them as D and E.
struct Media {
    // dir holds both images, their mount folders and the device table; mounts lists only the
    // mounts that succeeded, so remove unmounts just those; a non-empty skip gives the reason the
    // test skips.
    QTemporaryDir dir;
    std::unique_ptr<testsupport::LoopDevice> loop;
    QStringList mounts;
    QString skip;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Stops at the first missing piece and records it in skip, leaving later steps undone.
    void make() {
        // Each tool is looked up on PATH first, then in the sbin folders, where mkfs.fat is often
        // installed.
        for (const char* tool : {"mkfs.fat", "fusefat", "fusermount"})
            if (QStandardPaths::findExecutable(tool).isEmpty() &&
                QStandardPaths::findExecutable(tool, {"/usr/sbin", "/sbin"}).isEmpty()) {
                skip = QString("%1 is not installed").arg(tool);
                return;
            }
        if (!QFile::exists("/dev/fuse")) {
            skip = "no FUSE";
            return;
        }
        QString why;
        for (const auto& [file, label] :
             {std::pair{"photos.img", "PHOTOS"}, {"card.img", "CARD"}}) {
            QFile f(path(file));
            // 8 << 20 bytes is 8 MiB, which the image entry later shows as "(8.00 MB)".
            if (!f.open(QIODevice::WriteOnly) || !f.resize(8 << 20) ||
                !testsupport::runTool("mkfs.fat", {"-n", label, path(file)}, &why)) {
                skip = why;
                return;
            }
        }
        // Only card.img goes behind a loop device; photos.img stays a plain file, so both kinds of
        // medium are covered.
        loop = std::make_unique<testsupport::LoopDevice>(path("card.img").toStdString());
        if (!loop->attached()) {
            skip = QString::fromStdString(loop->skipReason());
            return;
        }
        const QString loopNode = QString::fromStdString(loop->path());
        for (const auto& [source, mount] :
             {std::pair{path("photos.img"), path("photos")}, {loopNode, path("card")}}) {
            QDir().mkpath(mount);
            // Mounted read-only so the test cannot change the volumes the page reads.
            if (!testsupport::runTool("fusefat", {"-o", "ro", source, mount}, &why)) {
                skip = why;
                return;
            }
            mounts << mount;
        }
        QFile table(path("devices.ini"));
        if (!table.open(QIODevice::WriteOnly)) {
            skip = "cannot write the device table";
            return;
        }
        // D names the image file and E names the loop node, both as removable media.
        QTextStream(&table) << "[D]\npath=photos.img\nmedia=removable\n"
                            << "[E]\npath=" << loopNode << "\nmedia=removable\n";
    }

    // Unmount failures are ignored; the loop device is released only after its mount is gone.
    void remove() {
        QString why;
        for (const QString& mount : mounts)
            testsupport::runTool("fusermount", {"-u", mount}, &why);
        mounts.clear();
        loop.reset();
    }
};

// Function-local static, so the environment and the test share one Media made once per binary.
Media& media() {
    static Media m;
    return m;
}

class MediaEnvironment : public ::testing::Environment {
public:
    // make may leave a skip reason, but SetUp carries on; the test then skips itself.
    void SetUp() override {
        Media& m = media();
        ASSERT_TRUE(m.dir.isValid());
        m.make();
        QDir(m.dir.path()).mkpath("cache");
        // The cache folder and the device table variable are set before the program object is
        // created.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m.path("cache")));
        qputenv(platform::kDeviceTableVariable, QFile::encodeName(m.path("devices.ini")));
        program_.emplace("wizard_loop_tests");
    }
    void TearDown() override {
        // The program object is destroyed before the media are unmounted and released.
        program_.reset();
        media().remove();
    }

private:
    std::optional<testsupport::RecoveryProgram> program_;
};

// Registered from a static initialiser so the environment exists before any test runs; Google Test
// owns the pointer.
[[maybe_unused]] ::testing::Environment* const deviceLinesEnvironment =
    ::testing::AddGlobalTestEnvironment(new MediaEnvironment);

TEST(DevicePage, NamesNodeLabelAndMountPointOfEachMedium) {
    if (!media().skip.isEmpty())
        GTEST_SKIP() << media().skip.toStdString();
    std::vector<platform::PromptRequest> prompts;
    // Every box is recorded and answered No.
    platform::ScopedPromptHandler answer([&](const platform::PromptRequest& r) {
        prompts.push_back(r);
        return platform::PromptResult::No;
    });
    // Any file dialog is answered with photos.img, which the image entry uses below.
    platform::ScopedFileDialogHandler image(
        [](const platform::FileDialogRequest&) { return media().path("photos.img"); });

    // The pages reach each other through these globals, so each is set before the page is shown
    // and cleared at the end, before the local forms are destroyed.
    TMainForm main;
    MainForm = &main;
    TFormScreen1 first;
    FormScreen1 = &first;
    TFormScreen2 page;
    FormScreen2 = &page;
    page.show();
    QCoreApplication::processEvents();
    auto* tree = page.findChild<QTreeWidget*>("ElTree1");
    ASSERT_NE(tree, nullptr);
    // Three entries: drive D, drive E and the image entry.
    ASSERT_EQ(tree->topLevelItemCount(), 3);

    // The image entry, given the image file of D.
    tree->setCurrentItem(tree->topLevelItem(2));
    QCoreApplication::processEvents();

    const QString loopNode = QString::fromStdString(media().loop->path());
    const struct {
        const char* name;
        QStringList parts;
    } kLines[] = {
        {"image file",
         {"Windows drive D:", "[" + media().path("photos.img"), "label \"PHOTOS\"",
          "mounted on " + media().path("photos") + "]"}},
        {"loop device",
         {"Windows drive E:", "[" + loopNode, "file " + media().path("card.img"), "label \"CARD\"",
          "mounted on " + media().path("card") + "]"}},
        {"image entry",
         {"Media Image File...", "(8.00 MB)", "[" + media().path("photos.img"), "label \"PHOTOS\"",
          "mounted on " + media().path("photos") + "]"}},
    };
    // The parts of a line must appear in order: each is searched from where the previous one was
    // found. A missing part gives -1, and the max keeps that from pulling the search position
    // back.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(kLines[i].name);
        const QString line = tree->topLevelItem(i)->text(0);
        qsizetype at = 0;
        for (const QString& part : kLines[i].parts) {
            const qsizetype found = line.indexOf(part, at);
            EXPECT_GE(found, at) << line.toStdString() << " lacks " << part.toStdString();
            at = std::max(at, found);
        }
    }
    // Sized at least 1280 by 360, then saved into the docs folder as a picture of the page.
    page.resize(page.sizeHint().expandedTo(QSize(1280, 360)));
    EXPECT_TRUE(page.grab().save(TEMBRIX_SOURCE_DIR "/docs/screen2-media.png"));

    FormScreen2 = nullptr;
    FormScreen1 = nullptr;
    MainForm = nullptr;
}

}  // namespace
