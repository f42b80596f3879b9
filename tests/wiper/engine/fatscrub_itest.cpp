// A file wipe through the deletion engine on FAT12, FAT16 and FAT32 cards mounted by fusefat and
// registered as removable drives, with the program's own FAT scrubber: afterwards no name of a
// wiped file or folder (8.3 or long) is left in the image, the wiped folders are gone, the live
// files are byte-identical and fsck.fat finds nothing wrong. Needs root and FUSE; skips with the
// reason otherwise.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "FatTestSupport.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/BuildFixture.h"
#include "support/ToolRun.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/fat/FatDeletedFiles.h"

namespace {

struct CardCase {
    const char* name;
    QStringList mkfs;  // size in MiB, then options
};

// What the card holds: path and a marker its bytes repeat.
struct CardFile {
    const char* path;
    const char* marker;
    bool wiped;
};
const CardFile kFiles[] = {
    {"/DCIM/100ABCDE/IMG_0001.JPG", "WIPED-SHORT-NAME", true},
    {"/DCIM/100ABCDE/Holiday photo number one.jpg", "WIPED-LONG-NAME1", true},
    {"/DCIM/100ABCDE/Sub folder here/Another long name.jpg", "WIPED-IN-SUBFOLD", true},
    {"/DCIM/Top level photo.jpg", "WIPED-TOP-LEVEL!", true},
    {"/DCIM/Keep me please.jpg", "LIVE-NEXT-TO-IT!", false},
    {"/OTHER/IMG_0001.JPG", "LIVE-SAME-NAME!!", false},
    {"/KEEP/Live long name.txt", "LIVE-LONG-NAME!!", false},
};
// Pieces of the wiped names as they lie on a volume: short names without their first character
// (a deleted entry's mark takes it), long names by their first five characters (one piece of a
// long-name entry).
const char* const kWipedNames[] = {"OLIDA~1JPG", "Holid",      "UBFOL~1", "Sub f",  "NOTHE~1JPG",
                                   "Anoth",      "OPLEV~1JPG", "Top l",   "00ABCDE"};

QByteArray contentOf(const CardFile& f) {
    return QByteArray(f.marker).repeated(400);
}

testsupport::BuiltFixture cardImage(const CardCase& c) {
    const QString recipe = "fatscrub-itest-v1 " + c.mkfs.join(' ');
    return testsupport::buildFixture(
        QStringLiteral("fatscrub-itest-") + c.name, recipe, [&](const QString& dir) -> QString {
            if (const QString missing = testsupport::missingTool({"mkfs.fat", "mcopy", "mmd"});
                !missing.isEmpty())
                return missing + " is not installed";
            const QString img = dir + "/card.img";
            QString log;
            QFile(img).open(QIODevice::WriteOnly);
            QFile(img).resize(c.mkfs[0].toLongLong() * 1024 * 1024);
            if (!testsupport::runTool("mkfs.fat", QStringList(c.mkfs.mid(1)) << img, &log) ||
                !testsupport::runTool("mmd",
                                      {"-i", img, "::/DCIM", "::/DCIM/100ABCDE",
                                       "::/DCIM/100ABCDE/Sub folder here", "::/OTHER", "::/KEEP"},
                                      &log))
                return log;
            for (const CardFile& f : kFiles) {
                const QString data = dir + "/data.bin";
                QFile out(data);
                if (!out.open(QIODevice::WriteOnly) || out.write(contentOf(f)) < 0)
                    return "cannot write " + data;
                out.close();
                if (!testsupport::runTool("mcopy", {"-i", img, data, QString("::") + f.path}, &log))
                    return log;
                QFile::remove(data);
            }
            return {};
        });
}

// The card copied, mounted by fusefat and named in a device table as a removable drive.
class MountedCard {
public:
    explicit MountedCard(const CardCase& c) {
        if (::geteuid() != 0) {
            skip_ = "needs root to mount through FUSE";
            return;
        }
        if (testsupport::findTool("fusefat").isEmpty() ||
            testsupport::findTool("fsck.fat").isEmpty()) {
            skip_ = "fusefat or fsck.fat is not installed";
            return;
        }
        const testsupport::BuiltFixture fixture = cardImage(c);
        if (!fixture.error.isEmpty()) {
            skip_ = fixture.error;
            return;
        }
        image_ = dir_.filePath("card.img");
        mountPoint_ = dir_.filePath("card");
        QString log;
        if (!QFile::copy(fixture.file("card.img"), image_) ||
            !QFile(image_).setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
            !QDir().mkpath(mountPoint_) ||
            !testsupport::runTool("fusefat", {"-o", "rw+", image_, mountPoint_}, &log)) {
            skip_ = "cannot mount the card: " + log;
            return;
        }
        mounted_ = true;
        QFile table(dir_.filePath("devices.ini"));
        if (!table.open(QIODevice::WriteOnly) ||
            table.write(("[E]\npath=" + image_ + "\nmedia=removable\n").toUtf8()) < 0) {
            skip_ = "cannot write the device table";
            return;
        }
        table.close();
        previousTable_ = qgetenv(platform::kDeviceTableVariable);
        qputenv(platform::kDeviceTableVariable, QFile::encodeName(table.fileName()));
    }
    ~MountedCard() {
        Unmount();
        if (previousTable_.isEmpty())
            qunsetenv(platform::kDeviceTableVariable);
        else
            qputenv(platform::kDeviceTableVariable, previousTable_);
    }
    // Unmounts and waits until the daemon has let the image go.
    void Unmount() {
        if (!mounted_)
            return;
        mounted_ = false;
        testsupport::runTool("fusermount", {"-u", mountPoint_});
        for (int i = 0; i < 500 && fuserHolds(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    bool ready() const { return skip_.isEmpty(); }
    std::string skipReason() const { return skip_.toStdString(); }
    const QString& mountPoint() const { return mountPoint_; }
    const QString& image() const { return image_; }

private:
    bool fuserHolds() const {
        QProcess p;
        p.start(testsupport::findTool("pgrep"), {"-f", "fusefat.*" + image_});
        p.waitForFinished();
        return p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QString image_;
    QString mountPoint_;
    QString skip_;
    bool mounted_ = false;
    QByteArray previousTable_;
};

// The confirmation of the program hands the list to the FAT scrubber, as its dialog does.
class ConfirmingHost : public FakeHost {
public:
    bool ConfirmDelete(const CWipeMethod& method, std::uint64_t totalBytes,
                       const QStringList& paths) override {
        FatDeletedFiles::Instance().RegisterDeletedFiles(paths);
        return FakeHost::ConfirmDelete(method, totalBytes, paths);
    }
};

// The card, and whether the folder is selected before the file.
class FileWipeOnFat : public testing::TestWithParam<std::tuple<CardCase, bool>> {};

TEST_P(FileWipeOnFat, LeavesNoNameOfTheWipedFilesAndKeepsTheRest) {
    const auto& [cardCase, folderFirst] = GetParam();
    MountedCard card(cardCase);
    if (!card.ready())
        GTEST_SKIP() << card.skipReason();
    const QString root = card.mountPoint();
    ASSERT_TRUE(QFile::exists(root + "/DCIM/100ABCDE/Sub folder here/Another long name.jpg"));

    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    ConfirmingHost host;
    QStringList messages;
    const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
        messages << request.text;
        return platform::PromptResult::Ok;
    });
    CWipeEngine engine(profile, session);
    engine.SetHost(&host);
    engine.SetVolumeCheck([](const QString&) {});
    // fusefat loses the contents of a folder it renames: the engine's checks before the wipe
    // must leave the first path, a folder too, as it is.
    QStringList selection = {root + "/DCIM/Top level photo.jpg", root + "/DCIM/100ABCDE"};
    if (folderFirst)
        selection.swapItemsAt(0, 1);
    ASSERT_TRUE(engine.StartDelete(selection, 2));
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/DCIM/100ABCDE"));
    EXPECT_FALSE(QFileInfo::exists(root + "/DCIM/Top level photo.jpg"));
    for (const CardFile& f : kFiles) {
        if (f.wiped)
            continue;
        QFile live(root + f.path);
        EXPECT_TRUE(live.open(QIODevice::ReadOnly) && live.readAll() == contentOf(f)) << f.path;
    }
    card.Unmount();

    QFile imageFile(card.image());
    ASSERT_TRUE(imageFile.open(QIODevice::ReadOnly));
    const QByteArray image = imageFile.readAll();
    for (const char* name : kWipedNames)
        EXPECT_FALSE(fattest::holdsName(image, name)) << name;
    EXPECT_FALSE(image.contains("\xE5MG_0001JPG"));
    EXPECT_TRUE(image.contains("IMG_0001JPG"));  // the live one of the other folder
    for (const CardFile& f : kFiles)
        EXPECT_EQ(image.contains(f.marker), !f.wiped) << f.path;
    QString log;
    EXPECT_TRUE(testsupport::runTool("fsck.fat", {"-n", card.image()}, &log)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cards, FileWipeOnFat,
                         testing::Combine(testing::Values(CardCase{"Fat12", {"8"}},
                                                          CardCase{"Fat16", {"32", "-F", "16"}},
                                                          CardCase{"Fat32", {"40", "-F", "32"}}),
                                          testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "FolderFirst" : "FileFirst");
                         });

}  // namespace
