// The free-MFT-record scrubber on real NTFS volumes made by mkntfs with 512- and 4096-byte
// sectors, mounted by ntfs-3g from the image file and from a loop device of that sector size:
// after a file wipe through the deletion engine ntfsundelete
// lists none of the wiped files, the records in use are byte-identical, ntfsfix finds nothing to
// mend and new files take the reset records; a wipe-all pass afterwards resets every free record
// and leaves the records in use as they were. Needs root and FUSE; skips with the reason.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <set>
#include <thread>

#include <unistd.h>

#include "SyntheticNtfs.h"
#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceTable.h"
#include "platform/devices/ProcessTable.h"
#include "support/BuildFixture.h"
#include "support/FileBytes.h"
#include "support/LoopDevice.h"
#include "support/ScopedEnvironment.h"
#include "support/ShellHolding.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/DefaultScrubbers.h"
#include "wiper/engine/ntfs/CMftScrubber.h"
#include "wiper/engine/ntfs/ChkdskRunner.h"

namespace {

using testsupport::runTool;

testsupport::BuiltFixture ntfsImages() {
    return testsupport::toolFixture(
        "mftscrubber-ntfs", {{"truncate", "-s", "16M", "{dir}/s512.img"},
                             {"mkntfs", "-F", "-Q", "-q", "-s", "512", "{dir}/s512.img"},
                             {"truncate", "-s", "16M", "{dir}/s4096.img"},
                             {"mkntfs", "-F", "-Q", "-q", "-s", "4096", "{dir}/s4096.img"}});
}

using testsupport::readFile;
using testsupport::writeFile;

QByteArray wide(const QString& name) {
    return QByteArray(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
}

// The file records of the image from 24 on, by the record number each carries, in raw form.
std::map<std::uint32_t, QByteArray> fileRecords(const QByteArray& image) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.constData());
    const std::span<const std::uint8_t> all(bytes, static_cast<std::size_t>(image.size()));
    const auto perRecord = static_cast<std::int8_t>(all[0x40]);
    const std::size_t cluster = synth::get(all, 0x0B, 2) * all[0x0D];
    const std::size_t size = perRecord > 0 ? perRecord * cluster : std::size_t{1} << -perRecord;
    std::map<std::uint32_t, QByteArray> records;
    for (std::size_t at = 0; at + size <= all.size(); at += size) {
        if (image.mid(static_cast<qsizetype>(at), 4) != "FILE")
            continue;
        const auto number = static_cast<std::uint32_t>(synth::get(all, at + 0x2C, 4));
        if (number >= 24 && !records.contains(number))
            records[number] = image.mid(static_cast<qsizetype>(at), static_cast<qsizetype>(size));
    }
    return records;
}

bool inUse(const QByteArray& record) {
    return (static_cast<unsigned char>(record[0x16]) & 1) != 0;
}

// The number of the record in use that holds the name.
std::optional<std::uint32_t> recordOf(const std::map<std::uint32_t, QByteArray>& records,
                                      const QString& name) {
    for (const auto& [number, record] : records)
        if (inUse(record) && record.contains(wide(name)))
            return number;
    return std::nullopt;
}

using testsupport::toolOutput;

void waitForMftEnd(const CWipeEngine& engine) {
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

const QStringList kWiped = {"Portrait.jpg", "Diary.txt", "Holiday", "Beach1.jpg", "Beach2.jpg"};

struct MftVolumeCase {
    const char* name;
    const char* image;
    unsigned sectorBytes;
    bool loop;  // mounted from a loop device of that sector size (ntfs-3g as fuseblk)
};

class MftScrubOnVolume : public testing::TestWithParam<MftVolumeCase> {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to mount through FUSE";
        if (!QFileInfo::exists("/dev/fuse"))
            GTEST_SKIP() << "no /dev/fuse";
        if (const QString tool = testsupport::missingTool({"ntfs-3g", "ntfsundelete", "ntfsfix"});
            !tool.isEmpty())
            GTEST_SKIP() << tool.toStdString() << " is not installed";
        const testsupport::BuiltFixture fixture = ntfsImages();
        if (fixture.missing)
            GTEST_SKIP() << fixture.error.toStdString();
        ASSERT_TRUE(fixture.error.isEmpty()) << fixture.error.toStdString();
        image_ = dir_.filePath("card.img");
        root_ = dir_.filePath("mnt");
        ASSERT_TRUE(QFile::copy(fixture.file(GetParam().image), image_));
        QFile::setPermissions(image_, QFile::ReadOwner | QFile::WriteOwner);
        QDir().mkpath(root_);
        source_ = image_;
        if (GetParam().loop) {
            loop_ = std::make_unique<testsupport::LoopDevice>(image_.toStdString(),
                                                              GetParam().sectorBytes);
            if (!loop_->attached())
                GTEST_SKIP() << loop_->skipReason();
            source_ = QString::fromStdString(loop_->path());
        }
    }
    void TearDown() override {
        if (mounted())
            unmount();
    }

    bool mounted() const {
        return readFile("/proc/self/mountinfo").contains(" " + QFile::encodeName(root_) + " ");
    }
    // ntfs-3g with its default options (named streams as "user." attributes), or with these.
    void mount(const QStringList& options = {}) {
        QString log;
        ASSERT_TRUE(runTool("ntfs-3g", options + QStringList{source_, root_}, &log))
            << log.toStdString();
    }
    // Unmounts and waits until the daemon has let the image go, so that it is complete.
    void unmount() {
        QString log;
        ASSERT_TRUE(runTool("umount", {root_}, &log)) << log.toStdString();
        ASSERT_TRUE(testsupport::awaitNoHolder(source_.toStdString()));
    }
    void expectClean() {
        QString log;
        EXPECT_TRUE(runTool("ntfsfix", {"-n", image_}, &log)) << log.toStdString();
    }
    QString undeletable() { return toolOutput("ntfsundelete", {"-s", "-f", image_}); }

    QTemporaryDir dir_;
    QString image_;
    std::unique_ptr<testsupport::LoopDevice> loop_;
    QString source_;  // what ntfs-3g mounts: the image or its loop device
    QString root_;
    QStringList messages_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        messages_ << request.text;
        return platform::PromptResult::Ok;
    }};
};

TEST_P(MftScrubOnVolume, AFileWipeLeavesNoRecordOfTheWipedFiles) {
    mount();
    ASSERT_TRUE(QDir().mkpath(root_ + "/Holiday"));
    for (const QString name : {"Holiday/Beach1.jpg", "Holiday/Beach2.jpg", "Portrait.jpg",
                               "Diary.txt", "Keep1.jpg", "Keep2.jpg", "Plain.txt"})
        ASSERT_TRUE(writeFile(root_ + "/" + name, "content of " + name.toUtf8()));
    // Deleted by the user, not by the wipe: its record keeps its name in a file wipe.
    ASSERT_TRUE(QFile::remove(root_ + "/Plain.txt"));
    unmount();
    const auto before = fileRecords(readFile(image_));
    ASSERT_TRUE(recordOf(before, "Keep1.jpg"));
    ASSERT_TRUE(undeletable().contains("Plain.txt"));

    mount();
    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    FakeHost host;
    {
        CWipeEngine engine(profile, session);
        engine.SetHost(&host);
        QStringList checked;
        engine.SetVolumeCheck([&](const QString& folder) { checked << folder; });
        ASSERT_TRUE(engine.StartDelete(
            {root_ + "/Portrait.jpg", root_ + "/Diary.txt", root_ + "/Holiday"}, 2));
        waitForMftEnd(engine);
        EXPECT_EQ(checked, QStringList{root_});
    }
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    ASSERT_TRUE(mounted()) << "the volume is mounted again after the pass";
    EXPECT_EQ(QDir(root_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList({"Keep1.jpg", "Keep2.jpg"}));
    unmount();

    const auto after = fileRecords(readFile(image_));
    std::set<std::uint32_t> reset;
    for (const auto& [number, record] : after) {
        const bool wasInUse = before.contains(number) && inUse(before.at(number));
        if (wasInUse && inUse(record)) {
            EXPECT_EQ(record, before.at(number)) << "record " << number << " in use changed";
        }
        if (!inUse(record)) {
            for (const QString& name : kWiped + QStringList{"Qu00000"})
                EXPECT_FALSE(record.contains(wide(name)))
                    << name.toStdString() << " in free record " << number;
            if (record.contains(wide("Plain.txt")))
                continue;
            if (wasInUse)
                reset.insert(number);
        }
    }
    EXPECT_EQ(reset.size(), static_cast<std::size_t>(kWiped.size()));
    const QString listing = undeletable();
    for (const QString& name : kWiped + QStringList{"Qu0000", ".elm"})
        EXPECT_FALSE(listing.contains(name)) << listing.toStdString();
    EXPECT_TRUE(listing.contains("Plain.txt")) << listing.toStdString();
    expectClean();

    // New files are given the reset records.
    mount();
    QStringList fresh;
    for (std::size_t i = 0; i < reset.size(); ++i) {
        fresh << QString("New%1.jpg").arg(i);
        ASSERT_TRUE(writeFile(root_ + "/" + fresh.back(), "new"));
    }
    unmount();
    const auto reused = fileRecords(readFile(image_));
    std::set<std::uint32_t> taken;
    for (const QString& name : fresh) {
        const auto number = recordOf(reused, name);
        ASSERT_TRUE(number) << name.toStdString();
        taken.insert(*number);
    }
    EXPECT_EQ(taken, reset);
    expectClean();

    // A wipe-all pass (as after a free-space wipe) resets the rest and keeps the records in use.
    const auto beforeAll = reused;
    mount();
    auto scrubber = MakeMftScrubber();
    scrubber->Scrub(root_, true);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    ASSERT_TRUE(mounted());
    unmount();
    const auto wipedAll = fileRecords(readFile(image_));
    for (const auto& [number, record] : wipedAll) {
        if (inUse(record)) {
            EXPECT_EQ(record, beforeAll.at(number)) << "record " << number << " in use changed";
        } else {
            EXPECT_FALSE(record.contains(wide("Plain.txt"))) << "record " << number;
        }
    }
    EXPECT_TRUE(readFile(image_).contains("content of Keep1.jpg"));
    EXPECT_FALSE(undeletable().contains("Plain.txt"));
    expectClean();
}

// A file open on the volume keeps it mounted: the pass is refused with the reason and nothing
// is written to the volume.
TEST_P(MftScrubOnVolume, AVolumeInUseIsNotWritten) {
    mount();
    ASSERT_TRUE(writeFile(root_ + "/Qu000001.elm", "left by an earlier wipe"));
    ASSERT_TRUE(writeFile(root_ + "/Open.txt", "held open"));
    ASSERT_TRUE(QFile::remove(root_ + "/Qu000001.elm"));
    unmount();
    const QByteArray before = readFile(image_);

    mount();
    {
        QFile held(root_ + "/Open.txt");
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        MakeMftScrubber()->Scrub(root_, false);
        ASSERT_EQ(messages_.size(), 1);
        EXPECT_TRUE(messages_[0].startsWith("Failed to open volume for volume data\n"))
            << messages_[0].toStdString();
        EXPECT_TRUE(mounted());
    }
    unmount();
    EXPECT_EQ(readFile(image_), before);
    EXPECT_TRUE(undeletable().contains("Qu000001.elm"));
}

// Another program holding a file of the volume open keeps the pass from the volume: a file wipe
// and a free-space wipe alike end with one box that says why and that no certificate is issued,
// and none is.
TEST_P(MftScrubOnVolume, AHeldVolumeGetsNoCertificate) {
    mount();
    ASSERT_TRUE(writeFile(root_ + "/Portrait.jpg", QByteArray("TMBXGONE-ntfs-").repeated(4000)));
    ASSERT_TRUE(writeFile(root_ + "/Open.txt", "held open"));
    QProcess holder;
    holder.start("sh", {"-c", "exec sleep 600 < \"$0\"", root_ + "/Open.txt"});
    ASSERT_TRUE(holder.waitForStarted());
    const auto release = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished();
    });
    // The holder has the file open once its shell became sleep.
    for (int i = 0;
         i < 400 &&
         readFile(QString("/proc/%1/cmdline").arg(holder.processId())).startsWith("sleep") == false;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    // The volume is a removable drive of this test's device table, as the free-space wipe needs.
    ASSERT_TRUE(writeFile(dir_.filePath("devices.ini"),
                          "[E]\npath=" + QFile::encodeName(source_) + "\nmedia=removable\n"));
    const testsupport::ScopedEnvironment devices(platform::kDeviceTableVariable,
                                                 QFile::encodeName(dir_.filePath("devices.ini")));
    for (const bool freeSpace : {false, true}) {
        SCOPED_TRACE(freeSpace ? "free space" : "file wipe");
        messages_.clear();
        FakeHost host;
        {
            CWipeEngine engine(profile, session);
            engine.SetHost(&host);
            ASSERT_TRUE(freeSpace ? engine.StartWipeFreeSpace(root_)
                                  : engine.StartDelete({root_ + "/Portrait.jpg"}, 2));
            waitForMftEnd(engine);
        }
        ASSERT_EQ(messages_.size(), 1) << messages_.join(" | ").toStdString();
        EXPECT_TRUE(messages_[0].startsWith("Failed to open volume for volume data\n"))
            << messages_[0].toStdString();
        EXPECT_TRUE(messages_[0].contains("in use")) << messages_[0].toStdString();
        // The words say which traces of the deleted files may still be read.
        EXPECT_TRUE(messages_[0].endsWith(
            freeSpace ? "The free space was overwritten, but no certificate is issued."
                      : "The free MFT records of the volume were not all cleared: the names of "
                        "the deleted files, and the content of files small enough for NTFS to "
                        "keep inside their record, may still be readable there. No certificate "
                        "is issued."))
            << messages_[0].toStdString();
        EXPECT_FALSE(host.summary.has_value());
        EXPECT_FALSE(host.certificate.has_value());
        EXPECT_TRUE(mounted());
    }
    EXPECT_FALSE(QFileInfo::exists(root_ + "/Portrait.jpg"));
}

// Runs a file wipe of the paths through the engine with the program's own scrubbers and volume
// check; what the host was shown.
void wipeFiles(const QStringList& paths, FakeHost& host) {
    QTemporaryDir config;
    platform::IniProfile profile(config.filePath("profile.ini"));
    SessionMethod session;
    CWipeEngine engine(profile, session);
    engine.SetHost(&host);
    ASSERT_TRUE(engine.StartDelete(paths, 2));
    waitForMftEnd(engine);
}

// The volume check runs while the MFT pass still holds the volume: afterwards it is mounted.
TEST_P(MftScrubOnVolume, TheVolumeCheckRunsBeforeTheVolumeIsMountedAgain) {
    mount();
    ASSERT_TRUE(writeFile(root_ + "/Portrait.jpg", "content of Portrait.jpg"));
    const int checksBefore = programChkdsk().succeededCount();
    FakeHost host;
    wipeFiles({root_ + "/Portrait.jpg"}, host);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    EXPECT_EQ(programChkdsk().succeededCount(), checksBefore + 1);
    ASSERT_TRUE(mounted());
    unmount();
    expectClean();
}

// Named streams on a volume mounted as a desktop mounts it (ntfs-3g's default options, where a
// stream is the attribute "user.<name>", replaced whole into new clusters, never overwritten in
// place): a file with streams is kept untouched, named with its streams and left out of the
// certificate; a file without is wiped as ever. Mounted with the windows interface, the streams
// are overwritten and the file goes.
TEST_P(MftScrubOnVolume, NamedStreamsOfADefaultMountAreNeverLeftBehind) {
    struct Part {
        const char* path;
        const char* marker;
        int size;
    };
    const Part parts[] = {
        {"Plain.jpg", "TMBXDATA-Plain-", 3000},
        {"Tagged.jpg", "TMBXDATA-Tagged-", 3000},
        {"Tagged.jpg:Tiny", "TMBXSTRS-Tagged-", 40},
        {"Tagged.jpg:Meta", "TMBXSTRM-Tagged-", 30000},
    };
    mount({"-o", "streams_interface=windows"});
    for (const Part& part : parts)
        ASSERT_TRUE(
            writeFile(root_ + "/" + part.path,
                      QByteArray(part.marker).repeated(part.size / 15 + 1).left(part.size)));
    unmount();
    const auto inImage = [&](const QString& name) {
        const QByteArray image = readFile(image_);
        QStringList found;
        for (const Part& part : parts)
            if (QString(part.path).startsWith(name) && image.contains(part.marker))
                found << part.path;
        return found;
    };
    ASSERT_EQ(inImage("Tagged").size(), 3);

    mount();
    FakeHost plain;
    wipeFiles({root_ + "/Plain.jpg"}, plain);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    ASSERT_TRUE(plain.summary.has_value());
    EXPECT_EQ(plain.summary->paths, QStringList{root_ + "/Plain.jpg"});
    ASSERT_TRUE(mounted());
    FakeHost host;
    wipeFiles({root_ + "/Tagged.jpg"}, host);
    ASSERT_EQ(messages_.size(), 1) << messages_.join(" | ").toStdString();
    EXPECT_TRUE(messages_[0].startsWith(root_ + "/Tagged.jpg\n")) << messages_[0].toStdString();
    for (const QString stream : {"/Tagged.jpg:Meta", "/Tagged.jpg:Tiny"})
        EXPECT_TRUE(messages_[0].contains(root_ + stream)) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains("the file was not deleted")) << messages_[0].toStdString();
    EXPECT_TRUE(!host.summary || !host.summary->paths.contains(root_ + "/Tagged.jpg"));
    EXPECT_TRUE(host.lines.filter("Tagged.jpg").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root_ + "/Plain.jpg"));
    EXPECT_TRUE(QFileInfo::exists(root_ + "/Tagged.jpg"));
    unmount();
    EXPECT_EQ(inImage("Plain"), QStringList());
    EXPECT_EQ(inImage("Tagged").size(), 3) << "the kept file is untouched";

    messages_.clear();
    mount({"-o", "streams_interface=windows"});
    FakeHost windows;
    wipeFiles({root_ + "/Tagged.jpg"}, windows);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join(" | ").toStdString();
    ASSERT_TRUE(windows.summary.has_value());
    EXPECT_EQ(windows.summary->paths, QStringList{root_ + "/Tagged.jpg"});
    unmount();
    EXPECT_EQ(inImage("Tagged"), QStringList());
    expectClean();
}

INSTANTIATE_TEST_SUITE_P(Volumes, MftScrubOnVolume,
                         testing::Values(MftVolumeCase{"Image512", "s512.img", 512, false},
                                         MftVolumeCase{"Image4096", "s4096.img", 4096, false},
                                         MftVolumeCase{"Loop512", "s512.img", 512, true},
                                         MftVolumeCase{"Loop4096", "s4096.img", 4096, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
