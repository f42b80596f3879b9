// Raw access to real block devices (loop devices): sector reads and writes, a write refused
// while the medium is mounted, and an open the system refuses for lack of rights, after which
// the access broker answers yes, no or cancel, said in the program's language. Needs root; skips
// with the reason otherwise.

#include "DeviceTestSupport.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/Lang.h"
#include "support/LoopDevice.h"
#include "support/MountedExt2.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <sstream>

using namespace mac;
using devicetest::holdsSector;

namespace {

// Used only as the effective user for opens that must be refused: it is not root, so a root-owned
// 0600 node in a root-only folder is closed to it.
constexpr unsigned kNobody = 65534;

// Runs as another user for the life of the object (the real and saved ids stay root).
class ScopedEffectiveUser {
public:
    // ok_ records whether the switch took effect, so the destructor only switches back when there
    // is something to undo. Tests assert ok() because an open still made as root would succeed and
    // never reach the refusal path.
    explicit ScopedEffectiveUser(uid_t uid) : ok_(::seteuid(uid) == 0) {}
    // Switching back to 0 is allowed because the saved id stayed root. The tests' scoped blocks
    // end here, so the checks on the node and the broker that follow run as root again.
    ~ScopedEffectiveUser() {
        if (ok_) {
            EXPECT_EQ(::seteuid(0), 0);
        }
    }
    bool ok() const { return ok_; }

private:
    bool ok_;
};

class LoopMedium : public ::testing::Test {
protected:
    // Writes an image of the given number of sectors, where a fraction makes a part sector at the
    // end, and attaches it as a loop device with that logical sector size. When the attach fails
    // it returns with rdev still 0, so every caller tests loop->attached() and skips before using
    // rdev.
    void attach(unsigned sectorSize, double sectors = 64) {
        image = dir.filePath("card.img").toStdString();
        devicetest::writeImage(image, sectors, sectorSize);
        loop = std::make_unique<testsupport::LoopDevice>(image, sectorSize);
        if (!loop->attached())
            return;
        struct stat st {};
        // A failing ASSERT in a void helper leaves only attach, not the test. The number read from
        // the loop node is what the device and the broker requests are checked against.
        ASSERT_EQ(::stat(loop->path().c_str(), &st), 0);
        rdev = st.st_rdev;
    }

    // A device of the loop medium as the device list makes it.
    std::unique_ptr<GStorageDevice> device(platform::AccessBroker* broker, unsigned sectorSize,
                                           const std::string& node) {
        auto d = std::make_unique<GStorageDevice>(broker, &log);
        d->setFilePath(node);
        // The number set here is what an open compares the opened node with, as
        // GrantOfAnotherDevice shows, and what the broker receives in its request.
        d->setDeviceNumber(::major(rdev), ::minor(rdev));
        d->setBytesPerSector(static_cast<std::int32_t>(sectorSize));
        return d;
    }

    // Members are destroyed in reverse order, so loop ends before dir removes the folder that
    // holds the image and the nodes the tests make.
    QTemporaryDir dir;
    std::string image;
    std::unique_ptr<testsupport::LoopDevice> loop;
    dev_t rdev = 0;
    // Devices made by device() keep a pointer to this stream; they are locals of the test body, so
    // they are gone before the fixture destroys it.
    std::ostringstream log;
};

// Runs the read and write test once per sector size, so byte offsets are sector times size: sector
// 60 starts at byte 30720 with 512 and at byte 245760 with 4096.
class LoopSectors : public LoopMedium, public ::testing::WithParamInterface<unsigned> {};

TEST_P(LoopSectors, ReadsAndWritesWholeSectors) {
    const unsigned size = GetParam();
    attach(size);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    // The broker is set to refuse, yet as root every open succeeds without asking it, which the
    // empty request list checked after the writes confirms.
    devicetest::ScriptedBroker broker(platform::BrokerAnswer::Refused);
    auto d = device(&broker, size, loop->path());

    // The first argument asks for writing, and the second lets the device ask the broker when the
    // system refuses. A failed open puts its reason in lastError().
    ASSERT_TRUE(d->openDevice(false, true)) << d->lastError();
    std::vector<std::uint8_t> buffer(std::size_t{8} * size);
    // 60 + 8 = 68 passes the 64 sectors, so 64 - 60 = 4 sectors come back and fill the first half
    // of the buffer.
    ASSERT_EQ(d->readSectors(buffer, 60, 8), 4u);  // the medium ends after sector 63
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_TRUE(holdsSector(buffer.data() + i * size, 60 + i, size)) << i;

    ASSERT_TRUE(d->openDevice(true, true)) << d->lastError();
    std::vector<std::uint8_t> zeros(std::size_t{2} * size, 0);
    // Zeros over sectors 10 and 11; the reread below finds them, while 8 and 9 keep their pattern.
    EXPECT_EQ(d->writeSectors(zeros, 10, 2), 2u);
    EXPECT_EQ(d->writeSectors(zeros, 63, 2), 1u);  // one sector left before the end
    d->closeDevice();
    EXPECT_TRUE(broker.requests.empty());

    ASSERT_TRUE(d->openDevice(false, true));
    // Sectors 8 to 11 are read: the first two keep the image's pattern and the last two are the
    // zeros written at 10, so every byte from 2 * size to 4 * size must count as zero.
    ASSERT_EQ(d->readSectors(buffer, 8, 4), 4u);
    EXPECT_TRUE(holdsSector(buffer.data(), 8, size));
    EXPECT_TRUE(holdsSector(buffer.data() + size, 9, size));
    EXPECT_EQ(std::count(buffer.begin() + size * 2, buffer.begin() + size * 4, 0),
              static_cast<std::ptrdiff_t>(2 * size));
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, LoopSectors, ::testing::Values(512u, 4096u));

TEST_F(LoopMedium, MountedMediumIsNotOpenedForWriting) {
    // An ext2 file system needs more room than the 64-sector default, hence the larger image.
    attach(512, 4096);  // 2 MiB
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    const testsupport::MountedExt2 mounted(loop->path(), dir.filePath("mnt").toStdString());
    if (!mounted.mounted())
        GTEST_SKIP() << mounted.skipReason();

    // No broker is given. The write is refused because the medium is mounted, not for lack of
    // rights, so there is nobody to ask, and reading the same node still succeeds while it is
    // mounted.
    auto d = device(nullptr, 512, loop->path());
    EXPECT_FALSE(d->openDevice(true, true));
    EXPECT_NE(d->lastError().find("cannot open " + loop->path() + " for writing: it is in use"),
              std::string::npos)
        << d->lastError();
    EXPECT_TRUE(d->openDevice(false, true)) << d->lastError();
}

// One broker answer with its expected outcome: write picks the open's mode, opens is the expected
// result, and says is a fragment of the English error expected when the open fails.
struct BrokerCase {
    const char* what;
    platform::BrokerAnswer answer;
    bool write;
    bool opens;
    std::string says;
    // The refusal in the German window, %1 the node.
    const char* german = "";
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const BrokerCase& c, std::ostream* os) {
    *os << c.what;
}

class RefusedOpen : public LoopMedium, public ::testing::WithParamInterface<BrokerCase> {};

// A node of the loop device that only root may open, in a folder only root may enter, opened
// as another user: the system refuses it, and the broker decides.
TEST_P(RefusedOpen, AsksTheBrokerOnce) {
    const auto& c = GetParam();
    attach(512);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    // The node is made in the test's own folder with the loop device's number and rights 0600, so
    // only root may open it; the loop's own node is left untouched.
    const std::string node = dir.filePath("node").toStdString();
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | 0600, rdev), 0) << std::strerror(errno);
    // Opened as root before the switch, in the case's mode. The broker hands this descriptor back
    // when it grants, and it refers to the same device as the node.
    platform::FileHandle granted(::open(loop->path().c_str(), c.write ? O_WRONLY : O_RDONLY));
    ASSERT_GE(granted.get(), 0);
    devicetest::ScriptedBroker broker(c.answer, granted.get());
    auto d = device(&broker, 512, node);
    // Set beforehand so the check after the open shows that a refusal adds kAttrAccessRefused and
    // keeps the attributes already there.
    d->setAttributes(kAttrListed);

    bool opened = false;
    {
        // Only the open runs as the other user. If the ASSERT below fails, the destructor still
        // restores root.
        ScopedEffectiveUser nobody(kNobody);
        ASSERT_TRUE(nobody.ok());
        opened = d->openDevice(c.write, true);
    }
    EXPECT_EQ(opened, c.opens) << d->lastError();
    EXPECT_EQ(d->attributes(), kAttrListed | kAttrAccessRefused);
    // Exactly one request: a refusal leads to one question, and whatever the answer, no second
    // question follows.
    ASSERT_EQ(broker.requests.size(), 1u);
    EXPECT_EQ(broker.requests[0].node, node);
    EXPECT_EQ(broker.requests[0].mode,
              c.write ? platform::AccessMode::Write : platform::AccessMode::Read);
    EXPECT_EQ(broker.requests[0].major, ::major(rdev));
    EXPECT_EQ(broker.requests[0].minor, ::minor(rdev));

    struct stat st {};
    ASSERT_EQ(::stat(node.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);  // the node's owner and rights are as they were
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    std::vector<std::uint8_t> buffer(512);
    // After a grant the device reads or writes through the broker's descriptor; sector 5 holding
    // its pattern shows that this is the loop medium.
    if (c.opens) {
        EXPECT_TRUE(d->lastError().empty());
        if (c.write) {
            EXPECT_EQ(d->writeSectors(buffer, 1, 1), 1u);
        } else {
            ASSERT_EQ(d->readSectors(buffer, 5, 1), 1u);
            EXPECT_TRUE(holdsSector(buffer.data(), 5, 512));
        }
    } else {
        // A refused open keeps no descriptor, so reads answer 0 sectors.
        EXPECT_EQ(d->fileDescriptor(), -1);
        EXPECT_EQ(d->readSectors(buffer, 0, 1), 0u);
        const std::string access = c.write ? "writing" : "reading";
        EXPECT_NE(d->lastError().find("cannot open " + node + " for " + access), std::string::npos)
            << d->lastError();
        EXPECT_NE(d->lastError().find(c.says), std::string::npos) << d->lastError();

        // The second open, again as the other user, fails with the German table loaded. The table
        // is dropped before the comparison, so lastErrorText() must hold the text made when the
        // open failed, not one translated on request.
        Lang::sharedInstance().loadTable(QStringLiteral(TEMBRIX_BINARY_DIR "/bin"), {"de"});
        {
            ScopedEffectiveUser nobody(kNobody);
            EXPECT_FALSE(d->openDevice(c.write, true));
        }
        Lang::sharedInstance().setTable({});
        // The German texts name the node twice; QString::arg replaces every %1, so both take the
        // node's path.
        EXPECT_EQ(d->lastErrorText(),
                  QString::fromUtf8(c.german).arg(QString::fromStdString(node)));
    }
}

// Cancel is tried only for reading. Where the open succeeds, the German text stays empty and is
// never compared.
INSTANTIATE_TEST_SUITE_P(
    Answers, RefusedOpen,
    ::testing::Values(BrokerCase{"YesForReading", platform::BrokerAnswer::Granted, false, true, ""},
                      BrokerCase{"YesForWriting", platform::BrokerAnswer::Granted, true, true, ""},
                      BrokerCase{"No", platform::BrokerAnswer::Refused, false, false,
                                 "reading it needs read access to the node",
                                 "%1 kann nicht zum Lesen geöffnet werden: Keine Berechtigung; zum "
                                 "Lesen ist Lesezugriff auf den Geräteknoten nötig (als root "
                                 "ausführen oder als Mitglied der Gruppe, der er gehört, meist "
                                 "\"disk\"); der Zugriff auf %1 zum Lesen wurde nicht gewährt"},
                      BrokerCase{
                          "NoForWriting", platform::BrokerAnswer::Refused, true, false,
                          "writing it needs write access to the node",
                          "%1 kann nicht zum Schreiben geöffnet werden: Keine Berechtigung; "
                          "zum Schreiben ist Schreibzugriff auf den Geräteknoten nötig (als "
                          "root ausführen oder als Mitglied der Gruppe, der er gehört, meist "
                          "\"disk\"); der Zugriff auf %1 zum Schreiben wurde nicht gewährt"},
                      BrokerCase{"Cancel", platform::BrokerAnswer::Cancelled, false, false,
                                 "the question was cancelled",
                                 "%1 kann nicht zum Lesen geöffnet werden: Keine Berechtigung; zum "
                                 "Lesen ist Lesezugriff auf den Geräteknoten nötig (als root "
                                 "ausführen oder als Mitglied der Gruppe, der er gehört, meist "
                                 "\"disk\"); die Anfrage nach Zugriff auf %1 zum Lesen wurde "
                                 "abgebrochen"}),
    [](const auto& p) { return std::string(p.param.what); });

// openDevice(false, false) forbids asking: the broker, set to grant, gets no request, and the
// error still names the read access that is needed.
TEST_F(LoopMedium, RefusedOpenWithoutLeaveToAskStaysRefused) {
    attach(512);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    const std::string node = dir.filePath("node").toStdString();
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | 0600, rdev), 0);
    devicetest::ScriptedBroker broker(platform::BrokerAnswer::Granted, STDIN_FILENO);
    auto d = device(&broker, 512, node);
    {
        ScopedEffectiveUser nobody(kNobody);
        ASSERT_TRUE(nobody.ok());
        EXPECT_FALSE(d->openDevice(false, false));
    }
    EXPECT_TRUE(broker.requests.empty());
    EXPECT_NE(d->lastError().find("needs read access"), std::string::npos);
}

// The broker grants with a descriptor of /dev/null, whose device number differs from the loop's.
// The open is therefore refused and no descriptor is kept.
TEST_F(LoopMedium, GrantOfAnotherDeviceIsRefused) {
    attach(512);
    if (!loop->attached())
        GTEST_SKIP() << loop->skipReason();
    const std::string node = dir.filePath("node").toStdString();
    ASSERT_EQ(::mknod(node.c_str(), S_IFBLK | 0600, rdev), 0);
    platform::FileHandle other(::open("/dev/null", O_RDONLY));
    devicetest::ScriptedBroker broker(platform::BrokerAnswer::Granted, other.get());
    auto d = device(&broker, 512, node);
    {
        ScopedEffectiveUser nobody(kNobody);
        ASSERT_TRUE(nobody.ok());
        EXPECT_FALSE(d->openDevice(false, true));
    }
    EXPECT_EQ(d->fileDescriptor(), -1);
    EXPECT_NE(d->lastError().find("is no longer the device that was chosen"), std::string::npos);
}

}  // namespace
