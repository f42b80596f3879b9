// Which devices of a made-up machine the access helper may open, for reading and for writing.

#include "platform/devices/MediumRules.h"
#include "support/MadeUpMachine.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace platform;

namespace {

// One row of the table: `what` names the generated test, `number` picks the device by its major
// and minor numbers, `mode` is the access asked for, and `refusal` is a fragment the reason must
// contain.
struct RuleCase {
    const char* what;
    const char* number;  // major:minor
    AccessMode mode;
    const char* refusal;  // part of the reason; "" when allowed
};

// Lets gtest print a failing row by its name alone instead of dumping the struct's raw bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
    *os << c.what;
}

class AccessRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(AccessRules, AllowOnlyMediaOffTheStartUpDisk) {
    FakeBlockTree t;
    buildMadeUpMachine(t);
    const auto catalogue = scanBlockDevices(t.roots());
    const std::string number = GetParam().number;
    // "8:33" splits at the colon into major 8 and minor 33, so each row must hold two decimal
    // numbers around one colon; std::stoul throws on a part that starts with no digit.
    const auto colon = number.find(':');
    const std::string refusal =
        accessRefusal(catalogue, static_cast<unsigned>(std::stoul(number.substr(0, colon))),
                      static_cast<unsigned>(std::stoul(number.substr(colon + 1))), GetParam().mode);
    // An empty fragment means the access must be allowed, which shows as an empty reason;
    // otherwise the reason need only contain the fragment, so a row can match "is in use by"
    // without naming the holder.
    if (std::string(GetParam().refusal).empty())
        EXPECT_EQ(refusal, "");
    else
        EXPECT_NE(refusal.find(GetParam().refusal), std::string::npos) << refusal;
}

// Short aliases keep each row of the table on one line.
constexpr auto R = AccessMode::Read;
constexpr auto W = AccessMode::Write;

// The generator turns each `what` into the test's name, so every `what` must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    MadeUpMachine, AccessRules,
    ::testing::Values(
        RuleCase{"StartUpDiskOnDeviceMapper", "259:0", R, "nvme0n1 is on the start-up disk"},
        RuleCase{"BootPartition", "259:1", R, "nvme0n1p1 is on the start-up disk"},
        RuleCase{"RootUnderDeviceMapper", "259:2", R, "is on the start-up disk"},
        RuleCase{"DiskHoldingSwap", "8:0", R, "sda is on the start-up disk"},
        RuleCase{"DataPartitionOfAStartUpDisk", "8:2", R, "sda2 is on the start-up disk"},
        RuleCase{"DeviceMapperItself", "253:0", R, "dm-0 is not a storage medium"},
        RuleCase{"SwapInMemory", "252:0", R, "zram0 is not a storage medium"},
        RuleCase{"EmptyCardReader", "8:48", R, "sdd is not a storage medium"},
        RuleCase{"EmptyOpticalDrive", "11:1", R, "sr1 is not a storage medium"},
        RuleCase{"UnknownNumber", "8:240", R, "no block device 8:240 is present"},
        RuleCase{"FixedDataDisk", "8:16", W, ""}, RuleCase{"MountedCardForReading", "8:33", R, ""},
        RuleCase{"MountedCardForWriting", "8:33", W, "sdc1 is mounted on /media/user/CARD"},
        RuleCase{"DiskOfAMountedCardForWriting", "8:32", W,
                 "sdc is in use: " /* then the partition */},
        RuleCase{"CardUnderDeviceMapperForReading", "8:64", R, ""},
        RuleCase{"CardUnderDeviceMapperForWriting", "8:64", W, "sde is in use by"},
        RuleCase{"PartitionUnderDeviceMapperForWriting", "8:65", W, "sde1 is in use by"},
        RuleCase{"OpticalDisc", "11:0", R, ""}, RuleCase{"LoopDeviceForWriting", "7:0", W, ""},
        RuleCase{"EmptyLoopDevice", "7:1", R, "loop1 is not a storage medium"}),
    [](const auto& p) { return std::string(p.param.what); });

}  // namespace
