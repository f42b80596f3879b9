// The access helper program run directly as root (pkexec left out) on a loop device: the
// descriptor it opens reaches this process over the socket and reads and writes the medium;
// requests the rules forbid get no descriptor. Needs root; skips with the reason otherwise.

#include "platform/devices/BlockCatalogue.h"
#include "platform/devices/HelperAccessBroker.h"
#include "platform/devices/MediumRules.h"
#include "support/LoopDevice.h"
#include "support/MountedExt2.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace platform;

namespace {

// Two mebibytes of patterned data back the loop device.
constexpr std::size_t kImageBytes = 2 * 1024 * 1024;

// Without the at / 512 term the pattern would repeat every 256 bytes, since 512 * 13 is 26 * 256.
// With it, byte 0 is 0 and byte 512 is 1, so a read from the wrong sector does not match.
std::uint8_t imageByte(std::size_t at) {
    return static_cast<std::uint8_t>((at * 13 + at / 512) & 0xff);
}

class HelperOnLoop : public ::testing::Test {
protected:
    // When the loop device cannot be attached, SetUp returns early and each test skips with the
    // reason instead of failing.
    void SetUp() override {
        image = dir.filePath("card.img").toStdString();
        std::vector<char> bytes(kImageBytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(imageByte(i));
        std::ofstream(image, std::ios::binary).write(bytes.data(), kImageBytes);
        loop = std::make_unique<testsupport::LoopDevice>(image);
        if (!loop->attached())
            return;
        struct stat st {};
        ASSERT_EQ(::stat(loop->path().c_str(), &st), 0);
        // The device numbers come from st_rdev and are what the helper checks the node against.
        major_ = ::major(st.st_rdev);
        minor_ = ::minor(st.st_rdev);
    }

    // The minor number is passed separately so a test can ask with numbers that do not match the
    // node.
    BrokerResult ask(AccessMode mode, const std::string& node, unsigned minorNumber) {
        return broker.requestAccess({node, mode, major_, minorNumber});
    }

    QTemporaryDir dir;
    std::string image;
    std::unique_ptr<testsupport::LoopDevice> loop;
    unsigned major_ = 0;
    unsigned minor_ = 0;
    HelperAccessBroker broker{TEMBRIX_ACCESS_HELPER, {}};
};

// The macro has no braces: it is an if statement whose GTEST_SKIP returns from the test, so it
// stands as a whole statement at each test's start.
#define SKIP_WITHOUT_LOOP() \
    if (!loop->attached())  \
    GTEST_SKIP() << loop->skipReason()

TEST_F(HelperOnLoop, HandsBackADescriptorThatReadsTheMedium) {
    SKIP_WITHOUT_LOOP();
    auto result = ask(AccessMode::Read, loop->path(), minor_);
    ASSERT_EQ(result.answer, BrokerAnswer::Granted) << result.message;
    std::vector<std::uint8_t> buffer(4096);
    ASSERT_EQ(::pread(result.fd.get(), buffer.data(), buffer.size(), 8192), 4096);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], imageByte(8192 + i)) << i;
    // Writing through a read grant fails with -1, and the handed-back descriptor carries
    // close-on-exec.
    EXPECT_EQ(::write(result.fd.get(), buffer.data(), 1), -1);  // read-only
    EXPECT_NE(::fcntl(result.fd.get(), F_GETFD) & FD_CLOEXEC, 0);
}

TEST_F(HelperOnLoop, HandsBackADescriptorThatWritesTheMedium) {
    SKIP_WITHOUT_LOOP();
    auto result = ask(AccessMode::Write, loop->path(), minor_);
    ASSERT_EQ(result.answer, BrokerAnswer::Granted) << result.message;
    const std::vector<std::uint8_t> zeros(512, 0);
    ASSERT_EQ(::pwrite(result.fd.get(), zeros.data(), zeros.size(), 1024), 512);
    // The descriptor is closed before the backing file is read back.
    result.fd.close();
    std::ifstream in(image, std::ios::binary);
    std::vector<char> bytes(kImageBytes);
    in.read(bytes.data(), kImageBytes);
    // Exactly bytes 1024 to 1535 are zero. Their neighbours keep the pattern, 244 at 1023 and 3 at
    // 1536, both non-zero so a stray zero would show.
    EXPECT_EQ(std::count(bytes.begin() + 1024, bytes.begin() + 1536, 0), 512);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1023]), imageByte(1023));
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[1536]), imageByte(1536));
}

TEST_F(HelperOnLoop, RefusesWhatTheRulesForbid) {
    SKIP_WITHOUT_LOOP();
    struct Case {
        const char* what;
        AccessMode mode;
        std::string node;
        unsigned minorNumber;
        std::string says;
    };
    // Minor plus 1000 is meant to name no device, and /dev/null is not the loop device's node;
    // each refusal must carry descriptor -1 and a message naming its cause.
    const std::vector<Case> cases = {
        {"AnotherNumber", AccessMode::Read, loop->path(), minor_ + 1000,
         "no block device " + std::to_string(major_) + ":" + std::to_string(minor_ + 1000)},
        {"NotTheDevicesNode", AccessMode::Read, "/dev/null", minor_, "is not the node of device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = ask(c.mode, c.node, c.minorNumber);
        EXPECT_EQ(result.answer, BrokerAnswer::Refused);
        EXPECT_EQ(result.fd.get(), -1);
        EXPECT_NE(result.message.find(c.says), std::string::npos) << result.message;
    }
}

TEST_F(HelperOnLoop, MountedMediumIsReadButNotWritten) {
    SKIP_WITHOUT_LOOP();
    const testsupport::MountedExt2 mounted(loop->path(), dir.filePath("mnt").toStdString());
    if (!mounted.mounted())
        GTEST_SKIP() << mounted.skipReason();
    const std::string& mountPoint = mounted.mountPoint();

    // While the medium is mounted a write is refused naming the mount point, but a read is still
    // granted.
    auto write = ask(AccessMode::Write, loop->path(), minor_);
    EXPECT_EQ(write.answer, BrokerAnswer::Refused);
    EXPECT_NE(write.message.find("is mounted on " + mountPoint), std::string::npos)
        << write.message;
    auto read = ask(AccessMode::Read, loop->path(), minor_);
    EXPECT_EQ(read.answer, BrokerAnswer::Granted) << read.message;
}

TEST_F(HelperOnLoop, StartUpDiskIsRefused) {
    SKIP_WITHOUT_LOOP();
    // Uses the real machine's devices: the first user medium on the start-up disk, if any, asked
    // for with its own node and numbers.
    const auto catalogue = scanBlockDevices();
    auto it = std::find_if(catalogue.begin(), catalogue.end(), [&](const BlockDevice& d) {
        return isUserMedium(d, catalogue) && onStartupDisk(d, catalogue);
    });
    if (it == catalogue.end())
        GTEST_SKIP() << "the running system is on no disk of this machine";
    auto result = broker.requestAccess({it->node, AccessMode::Read, it->major, it->minor});
    EXPECT_EQ(result.answer, BrokerAnswer::Refused);
    EXPECT_NE(result.message.find(it->node + " is on the start-up disk"), std::string::npos)
        << result.message;
}

}  // namespace
