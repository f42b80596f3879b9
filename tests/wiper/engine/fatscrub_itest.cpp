// A file wipe through the deletion engine on FAT12, FAT16 and FAT32 cards mounted by fusefat and
// registered as removable drives, with the program's own FAT scrubber: afterwards no name of a
// wiped file or folder (8.3 or long) is left in the image, the wiped folders are gone, the live
// files are byte-identical and fsck.fat finds nothing wrong. Cards whose folders hold entries
// behind an end mark, wiped through the engine, and a clean-up whose volume is found unsafe once
// held. Needs root and FUSE; skips with the reason otherwise.

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>

#include <unistd.h>

#include "FatEndMarkCards.h"
#include "FatTestSupport.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "support/BuildFixture.h"
#include "support/FileBytes.h"
#include "support/ToolRun.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/fat/FatDeletedFiles.h"
#include "wiper/engine/fat/FatDirScrubber.h"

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
        if (!CanMount())
            return;
        const testsupport::BuiltFixture fixture = cardImage(c);
        if (!fixture.error.isEmpty()) {
            skip_ = fixture.error;
            return;
        }
        Mount(fixture.file("card.img"), {});
    }
    // The image file changed by change (false: it could not be) before it is mounted.
    MountedCard(const testsupport::BuiltFixture& fixture, const QString& name,
                const std::function<bool(QByteArray& image)>& change) {
        if (!CanMount())
            return;
        if (!fixture.error.isEmpty()) {
            skip_ = fixture.error;
            return;
        }
        Mount(fixture.file(name), change);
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
    bool CanMount() {
        if (::geteuid() != 0)
            skip_ = "needs root to mount through FUSE";
        else if (testsupport::findTool("fusefat").isEmpty() ||
                 testsupport::findTool("fsck.fat").isEmpty())
            skip_ = "fusefat or fsck.fat is not installed";
        return skip_.isEmpty();
    }
    void Mount(const QString& source, const std::function<bool(QByteArray& image)>& change) {
        image_ = dir_.filePath("card.img");
        mountPoint_ = dir_.filePath("card");
        QByteArray bytes = testsupport::readFile(source);
        QString log;
        if (bytes.isEmpty() || (change && !change(bytes)) ||
            !testsupport::writeFile(image_, bytes) ||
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

// What fusefat shows of the card: every path below the mount point, folders with a final slash.
QStringList shown(const QString& root) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        paths << path.mid(root.size()) + (it.fileInfo().isDir() ? "/" : "");
    }
    paths.sort();
    return paths;
}

QByteArray sha256(const QString& path) {
    return QCryptographicHash::hash(testsupport::readFile(path), QCryptographicHash::Sha256);
}

// One wipe through the engine without windows, run to its end: the messages shown (each
// answered OK) and whether it started.
struct EngineRun {
    bool started = false;
    QStringList messages;
};

enum class WipeKind { File, FreeSpace };

EngineRun runEngine(WipeKind kind, const QString& root) {
    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    session.m_bSessionMethod = true;
    session.m_nSessionMethod = 2;
    ConfirmingHost host;
    std::mutex mutex;
    EngineRun run;
    const platform::ScopedPromptHandler prompts([&](const platform::PromptRequest& request) {
        const std::lock_guard lock(mutex);
        run.messages << request.text;
        return platform::PromptResult::Ok;
    });
    CWipeEngine engine(profile, session);
    engine.SetHost(&host);
    engine.SetVolumeCheck([](const QString&) {});
    run.started = kind == WipeKind::File ? engine.StartDelete({root + "/Wipe me.jpg"}, 2)
                                         : engine.StartWipeFreeSpace(root);
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::lock_guard lock(mutex);
    return run;
}

// The live files of the end-mark cards that every wipe keeps hold what they held; those fusefat
// did not show (shown: the paths it showed) are left out, as mtools does not find them either.
bool liveFilesIntact(const QString& image, const QStringList& shown) {
    for (const QString file : {"/Keep photo.jpg", "/Ghost photo.jpg", "/DCIM/LIVE.TXT"}) {
        if (!shown.contains(file))
            continue;
        // fusefat leaves flags of its own in the second FAT entry, which mtools refuses unless
        // told to skip its checks.
        QProcess p;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("MTOOLS_SKIP_CHECK", "1");
        p.setProcessEnvironment(environment);
        p.start(testsupport::findTool("mtype"), {"-i", image, "::" + file});
        p.waitForFinished();
        if (p.readAllStandardOutput() != fattest::endMarkContent(file.section('/', -1)))
            return false;
    }
    return true;
}

// Cards whose folders hold entries behind an end mark (an entry whose first byte is 0), wiped
// through the engine on fusefat: a live file there (which fsck.fat lists and fusefat does not)
// refuses the wipe before anything is written, so that no write of the driver brings it to light;
// deleted entries there do not, and a free-space wipe clears them. No wipe shows an entry that
// fusefat did not show before, and fsck.fat finds nothing wrong afterwards.
struct EndMarkCase {
    const char* name;
    const fattest::EndMarkCard* card;
    QStringList folder;  // where the end mark is made
    const char* endMark;
    const char* refusal;  // the reason given; empty: the wipe is done
};

class EndMarkOnFusefat : public testing::TestWithParam<std::tuple<EndMarkCase, WipeKind>> {};

TEST_P(EndMarkOnFusefat, LiveEntriesBehindItRefuseTheWipeAndNoneComesToLight) {
    const EndMarkCase& c = std::get<0>(GetParam());
    const WipeKind kind = std::get<1>(GetParam());
    MountedCard card(fattest::endMarkCards(), c.card->name, [&](QByteArray& image) {
        return fattest::makeEndMark(image, c.folder, c.endMark);
    });
    if (!card.ready())
        GTEST_SKIP() << card.skipReason();
    const QString root = card.mountPoint();
    const QStringList before = shown(root);
    ASSERT_TRUE(before.contains("/Wipe me.jpg"));
    ASSERT_FALSE(before.contains("/Gone photo.jpg"));
    // fusefat marks the volume clean when it is unmounted: the image is compared while mounted.
    const QByteArray hash = sha256(card.image());

    const EngineRun run = runEngine(kind, root);

    QStringList expected = before;
    if (QByteArray(c.refusal).isEmpty()) {
        EXPECT_TRUE(run.started);
        EXPECT_EQ(run.messages,
                  kind == WipeKind::File ? QStringList() : QStringList({"Wipe is Complete"}));
        if (kind == WipeKind::File)
            expected.removeAll("/Wipe me.jpg");
    } else {
        EXPECT_FALSE(run.started);
        ASSERT_EQ(run.messages.size(), 1) << run.messages.join(" | ").toStdString();
        EXPECT_TRUE(run.messages[0].startsWith("The FAT file system of " + root +
                                               " cannot be read safely: " + c.refusal))
            << run.messages[0].toStdString();
        EXPECT_EQ(sha256(card.image()), hash);
    }
    EXPECT_EQ(shown(root), expected);
    card.Unmount();

    const QByteArray image = testsupport::readFile(card.image());
    EXPECT_TRUE(liveFilesIntact(card.image(), before));
    if (QByteArray(c.refusal).isEmpty() && kind == WipeKind::FreeSpace) {
        // The deleted names behind the end mark went with the others.
        for (const char* name : {"Gone ", "ONEPH~1JPG", "END     TXT", "TWO     TXT"})
            EXPECT_FALSE(fattest::holdsName(image, name)) << name;
    }
    if (QByteArray(c.refusal).isEmpty() && kind == WipeKind::File) {
        EXPECT_FALSE(fattest::holdsName(image, "Wipe "));
    }
    QString log;
    EXPECT_TRUE(testsupport::runTool("fsck.fat", {"-n", card.image()}, &log)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cards, EndMarkOnFusefat,
    testing::Combine(
        testing::Values(
            EndMarkCase{"Fat16LiveFileBehindTheRootsEndMark",
                        &fattest::kFat16Card,
                        {},
                        "XONE    TXT",
                        "/Ghost photo.jpg stands after the entry that ends its folder"},
            EndMarkCase{"Fat32LiveFileBehindAFoldersEndMark",
                        &fattest::kFat32Card,
                        {"DCIM"},
                        "YONE    TXT",
                        "/DCIM/Ghost in folder.jpg stands after the entry that ends its folder"},
            EndMarkCase{"Fat12DeletedEntriesBehindTheRootsEndMark",
                        &fattest::kFat12Card,
                        {},
                        "ZEND    TXT",
                        ""}),
        testing::Values(WipeKind::File, WipeKind::FreeSpace)),
    [](const auto& p) {
        return std::string(std::get<0>(p.param).name) +
               (std::get<1>(p.param) == WipeKind::File ? "FileWipe" : "FreeSpace");
    });

// The scrubber's access to the system's volumes, recording every write the scrubber makes to a
// held volume; fault, when set, changes the volume first, as the driver may have left it (once,
// at the first hold).
class RecordingAccess : public FatVolumeAccess {
public:
    class RecordingHeld : public Held {
    public:
        RecordingHeld(std::unique_ptr<Held> held, RecordingAccess& access)
            : held_(std::move(held)), device_(held_->Device(), access.writes) {}
        FatDevice& Device() override { return device_; }
        bool Release(QString& error) override { return held_->Release(error); }

    private:
        std::unique_ptr<Held> held_;
        fattest::WriteRecordingDevice device_;
    };

    bool Find(const QString& path, QString& mountPoint, QString& source) override {
        return system_.Find(path, mountPoint, source);
    }
    std::unique_ptr<FatDevice> OpenForReading(const QString& source, QString& error) override {
        return system_.OpenForReading(source, error);
    }
    std::unique_ptr<Held> Hold(const QString& mountPoint, QString& error) override {
        std::unique_ptr<Held> held = system_.Hold(mountPoint, error);
        if (!held)
            return nullptr;
        ++holds;
        if (fault && holds == 1)
            faulted = fault(held->Device());
        return std::make_unique<RecordingHeld>(std::move(held), *this);
    }
    bool RemoveFolder(const QString& path) override { return system_.RemoveFolder(path); }

    std::function<bool(FatDevice&)> fault;
    bool faulted = false;
    int holds = 0;
    std::vector<std::pair<std::uint64_t, std::size_t>> writes;

private:
    FatVolumeAccess& system_ = SystemFatVolumeAccess();
};

// Changes the bytes of the image through the held device: change edits a copy of the whole
// volume; the bytes it changed are written back, and kept in undo to be put back later.
bool changeHeld(FatDevice& device, const std::function<bool(QByteArray&)>& change,
                std::vector<std::pair<qsizetype, char>>& undo) {
    QByteArray image(static_cast<qsizetype>(device.Size()), '\0');
    if (!device.Read(0, std::span(reinterpret_cast<std::uint8_t*>(image.data()),
                                  static_cast<std::size_t>(image.size()))))
        return false;
    QByteArray changed = image;
    if (!change(changed))
        return false;
    for (qsizetype i = 0; i < image.size(); ++i) {
        if (image[i] == changed[i])
            continue;
        undo.emplace_back(i, image[i]);
        const auto byte = static_cast<std::uint8_t>(changed[i]);
        if (!device.Write(static_cast<std::uint64_t>(i), std::span(&byte, 1)))
            return false;
    }
    return device.Flush();
}

// Frees the first cluster of "Keep photo.jpg" in every FAT.
bool freeKeptFilesCluster(QByteArray& image) {
    const std::optional<std::uint64_t> at = fattest::entryOffset(image, {}, "KEEPPH~1JPG");
    fattest::MemoryFatDevice device(std::vector<std::uint8_t>(image.begin(), image.end()), false);
    FatVolume volume(device);
    if (!at || !volume.Prepare())
        return false;
    const platform::LeReader r(std::span(reinterpret_cast<const std::uint8_t*>(image.constData()),
                                         static_cast<std::size_t>(image.size())));
    const std::uint32_t cluster =
        (std::uint32_t{r.u16(*at + 20).value_or(0)} << 16) | r.u16(*at + 26).value_or(0);
    const std::uint32_t bits = volume.Type() == FsType::Fat32   ? 32
                               : volume.Type() == FsType::Fat16 ? 16
                                                                : 12;
    for (std::uint32_t copy = 0; copy < volume.FatCount(); ++copy) {
        const std::uint64_t fat =
            (std::uint64_t{volume.ReservedSectors()} + copy * volume.FatSectors()) * 512;
        const auto byte = static_cast<qsizetype>(fat + std::uint64_t{cluster} * bits / 8);
        if (bits == 12) {  // the cluster's 12 bits of two bytes
            if ((cluster & 1) != 0) {
                image[byte] = static_cast<char>(image[byte] & 0x0F);
                image[byte + 1] = 0;
            } else {
                image[byte] = 0;
                image[byte + 1] = static_cast<char>(image[byte + 1] & 0xF0);
            }
        } else {
            image.replace(byte, bits / 8, QByteArray(bits / 8, '\0'));
        }
    }
    return cluster >= 2;
}

// A file wipe's clean-up on fusefat while the volume, as the driver left it, is found unsafe to
// write on when the scrubber holds it: nothing is written, the deleted file's entries stay, and the
// user is told why; on a sound volume the names go. fsck.fat finds nothing wrong afterwards once
// the fault made for the test is undone.
struct RecheckCase {
    const char* name;
    const fattest::EndMarkCard* card;
    std::function<bool(QByteArray& image)> fault;  // nothing: the volume stays sound
    const char* reason;
};

class RecheckOnFusefat : public testing::TestWithParam<RecheckCase> {};

TEST_P(RecheckOnFusefat, AVolumeFoundUnsafeWhenHeldGetsNoWrite) {
    const RecheckCase& c = GetParam();
    MountedCard card(fattest::endMarkCards(), c.card->name, {});
    if (!card.ready())
        GTEST_SKIP() << card.skipReason();
    const QString root = card.mountPoint();
    RecordingAccess access;
    std::vector<std::pair<qsizetype, char>> undo;
    if (c.fault)
        access.fault = [&](FatDevice& device) { return changeHeld(device, c.fault, undo); };
    FatDeletedFiles deleted(access);
    FatDirScrubber scrubber(access, deleted);
    QStringList messages;
    scrubber.SetProblemSink([&](const QString& text) { messages << text; });

    // As a file wipe does: the confirmation, the scrubber's preparation, the deletion through the
    // driver, then the clean-up.
    deleted.RegisterDeletedFiles({root + "/Wipe me.jpg"});
    EXPECT_EQ(scrubber.Init(root, "FAT"), FsType::Fat);
    ASSERT_TRUE(scrubber.RegisterFolder(root, true));
    ASSERT_TRUE(QFile::remove(root + "/Wipe me.jpg"));
    const bool scrubbed = scrubber.Run(root);

    if (!c.fault) {
        EXPECT_TRUE(scrubbed);
        EXPECT_TRUE(messages.isEmpty()) << messages.join(" | ").toStdString();
        EXPECT_FALSE(access.writes.empty());
    } else {
        EXPECT_TRUE(access.faulted);
        EXPECT_FALSE(scrubbed);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("The FAT file system of " + root +
                                           " cannot be read safely any more: "))
            << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(QString::fromUtf8(c.reason))) << messages[0].toStdString();
        EXPECT_TRUE(access.writes.empty());
        EXPECT_EQ(access.holds, 1);
    }
    card.Unmount();

    // The short entry of the deleted file, its first byte left out.
    QByteArray image = testsupport::readFile(card.image());
    EXPECT_EQ(image.contains("IPEME~1JPG"), c.fault != nullptr);
    for (const auto& [at, byte] : undo)
        image[at] = byte;
    ASSERT_TRUE(testsupport::writeFile(card.image(), image));
    QString log;
    EXPECT_TRUE(testsupport::runTool("fsck.fat", {"-n", card.image()}, &log)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RecheckOnFusefat,
    testing::Values(RecheckCase{"Fat16Sound", &fattest::kFat16Card, nullptr, ""},
                    RecheckCase{"Fat16LiveFileBehindAnEndMark", &fattest::kFat16Card,
                                [](QByteArray& image) {
                                    return fattest::makeEndMark(image, {}, "XONE    TXT");
                                },
                                "/Ghost photo.jpg stands after the entry that ends its folder"},
                    RecheckCase{"Fat32LiveFilesClusterFreed", &fattest::kFat32Card,
                                freeKeptFilesCluster, "the file /Keep photo.jpg"},
                    RecheckCase{
                        "Fat12DotDotNamedFileInAFolder", &fattest::kFat12Card,
                        [](QByteArray& image) {
                            const std::optional<std::uint64_t> at =
                                fattest::entryOffset(image, {"DCIM"}, "LIVE    TXT");
                            if (at)
                                image.replace(static_cast<qsizetype>(*at), 11, "..         ");
                            return at.has_value();
                        },
                        "the folder /DCIM holds an entry named \"..\" that is not its own"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
