// The format command lines (file system, FAT size, sector and cluster size, label, quick or
// full) and what the format automation does when it cannot open the format window for a folder
// that is no removable volume: its error box, with or without the requested label, and no window.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>

#include "support/ModalPrompts.h"
#include "support/ScopedEnvironment.h"
#include "wiper/app/drive/FormatCommand.h"
#include "wiper/app/drive/FormatDriveAutomation.h"

namespace {

// Bytes in one mebibyte; the FAT cases sit on either side of 16 * kMiB, which is 16777216 bytes.
constexpr std::uint64_t kMiB = 1024 * 1024;

// One expected result of BuildFormatCommand. A command that was built has an empty error. A
// refused one has an empty program and no arguments, but carries the error text the user would
// read.
struct CommandCase {
    const char* name;
    FormatRequest request;
    const char* program;
    QStringList args;
    const char* error;
};

class FormatCommandLine : public testing::TestWithParam<CommandCase> {};

TEST_P(FormatCommandLine, IsBuiltAsTheFileSystemAndTheOptionsAsk) {
    const CommandCase& c = GetParam();
    const FormatCommand command = BuildFormatCommand(c.request);
    EXPECT_EQ(command.program, c.program);
    EXPECT_EQ(command.args, c.args);
    EXPECT_EQ(command.error, c.error);
}

// Builds a request for a fixed absolute image path. By default it is quick, unlabelled, with
// allocation 0 and 512-byte sectors, and the cases show that allocation 0 puts no cluster option
// on the command line.
FormatRequest request(const char* fileSystem, std::uint64_t bytes, const char* label = "",
                      bool quick = true, std::uint32_t allocation = 0, std::uint32_t sector = 512) {
    FormatRequest r;
    r.source = "/tmp/card.img";
    r.fileSystem = fileSystem;
    r.volumeBytes = bytes;
    r.label = label;
    r.quick = quick;
    r.allocationBytes = allocation;
    r.sectorSize = sector;
    return r;
}

// Worked cases. 16 MiB less one sector gives FAT12, and exactly 16 MiB gives FAT16. A 4096-byte
// allocation on 512-byte sectors becomes -s 8 sectors per cluster for mkfs.fat, while mkntfs takes
// the cluster size in bytes after -c. FAT labels are upper-cased and cut to 11 characters; NTFS
// labels stay as given. A full format adds -c to mkfs.fat and drops -Q for mkntfs.
INSTANTIATE_TEST_SUITE_P(
    Requests, FormatCommandLine,
    testing::Values(
        CommandCase{"SmallFatIsFat12",
                    request("FAT", 16 * kMiB - 512),
                    "mkfs.fat",
                    {"-F", "12", "-S", "512", "/tmp/card.img"},
                    ""},
        CommandCase{"FatFrom16MiBIsFat16",
                    request("FAT", 16 * kMiB),
                    "mkfs.fat",
                    {"-F", "16", "-S", "512", "/tmp/card.img"},
                    ""},
        CommandCase{"Fat32WithUpperCasedLabelAndClusters",
                    request("FAT32", 64 * kMiB, "my card", true, 4096),
                    "mkfs.fat",
                    {"-F", "32", "-S", "512", "-s", "8", "-n", "MY CARD", "/tmp/card.img"},
                    ""},
        CommandCase{"FullFatChecksEverySector",
                    request("FAT", 32 * kMiB, "", false),
                    "mkfs.fat",
                    {"-F", "16", "-S", "512", "-c", "/tmp/card.img"},
                    ""},
        CommandCase{"QuickNtfsOn4KSectors",
                    request("NTFS", 64 * kMiB, "Card", true, 0, 4096),
                    "mkntfs",
                    {"-F", "-q", "-Q", "-s", "4096", "-L", "Card", "/tmp/card.img"},
                    ""},
        CommandCase{"FullNtfsZeroesWithClusterSize",
                    request("NTFS", 64 * kMiB, "", false, 8192),
                    "mkntfs",
                    {"-F", "-q", "-s", "512", "-c", "8192", "/tmp/card.img"},
                    ""},
        CommandCase{"LabelCutTo11",
                    request("FAT", 32 * kMiB, "ABCDEFGHIJKLMN"),
                    "mkfs.fat",
                    {"-F", "16", "-S", "512", "-n", "ABCDEFGHIJK", "/tmp/card.img"},
                    ""},
        CommandCase{"UnknownFileSystemRefused",
                    request("exFAT", 64 * kMiB),
                    "",
                    {},
                    "exFAT is not a file system this program formats."},
        CommandCase{"ClusterSmallerThanSectorRefused",
                    request("NTFS", 64 * kMiB, "", true, 512, 4096),
                    "",
                    {},
                    "An allocation unit of 512 bytes does not fit sectors of 4096 bytes."}),
    [](const auto& p) { return std::string(p.param.name); });

// The source "-n" is no absolute path and would read as an option of the format tool, so building
// must give no program at all.
TEST(FormatCommandSource, ARelativeSourceIsRefused) {
    FormatRequest r = request("FAT", 32 * kMiB);
    r.source = "-n";
    EXPECT_TRUE(BuildFormatCommand(r).program.isEmpty());
}

struct ErrorBoxCase {
    const char* label;
    const char* expectedEnd;
};

// Lets a failing case print its label instead of the struct's raw bytes.
void PrintTo(const ErrorBoxCase& c, std::ostream* os) {
    *os << (*c.label ? "label '" + std::string(c.label) + "'" : std::string("no label"));
}

class FormatWindowUnavailable : public testing::TestWithParam<ErrorBoxCase> {};

TEST_P(FormatWindowUnavailable, AFolderThatIsNoRemovableVolumeGetsTheErrorBoxAndFails) {
    // The device table the environment names is an empty file, so the temporary folder matches no
    // removable volume in it.
    QTemporaryDir dir;
    QFile table(dir.filePath("devices.ini"));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.close();
    const testsupport::ScopedEnvironment devices("TEMBRIX_DEVICE_TABLE",
                                                 table.fileName().toLocal8Bit());
    QList<platform::PromptRequest> boxes;
    // Every prompt is recorded and answered Ok at once, so the automation never waits on a real
    // modal box.
    const testsupport::ScopedModalPrompts prompts([&](const platform::PromptRequest& r) {
        boxes << r;
        return platform::PromptResult::Ok;
    });
    FormatDriveAutomation automation;
    EXPECT_EQ(automation.FormatDrive(nullptr, dir.path(), true, GetParam().label),
              FormatDriveAutomation::Failed);
    // Exactly one box, so the failure is not reported twice.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].caption, "Error Accessing FormatDrive Dialog");
    EXPECT_EQ(boxes[0].text, QStringLiteral("Not possible to open the Disk Format dialog\n\nOpen "
                                            "'My Computer' and Format the Drive manually.\n\n") +
                                 GetParam().expectedEnd);
    EXPECT_EQ(boxes[0].icon, platform::PromptIcon::Warning);
    EXPECT_EQ(boxes[0].buttons, platform::PromptButtons::Ok);
    // The box has no owner, matching the null first argument given to FormatDrive.
    EXPECT_FALSE(boxes[0].hasOwner);
}

// Without a label, the box ends by asking for an empty volume name. A 13-character label is quoted
// cut to its first 11 characters, the same limit the FAT command lines apply.
INSTANTIATE_TEST_SUITE_P(Labels, FormatWindowUnavailable,
                         testing::Values(ErrorBoxCase{"", "Leave Volumename Empty!"},
                                         ErrorBoxCase{"PHOTOS2024XYZ",
                                                      "Set volumelabel to: 'PHOTOS2024X'"}),
                         [](const auto& p) { return *p.param.label ? "Label" : "NoLabel"; });

}  // namespace
