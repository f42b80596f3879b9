// Lines of a mount table as the kernel writes them, and what is read from each.

#include "platform/devices/MountInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MountInfo, EachLineGivesItsFieldsWithEscapesUndone) {
    const std::string text =
        // Optional fields before the dash, escaped spaces, super options.
        "36 35 98:0 /mnt1 /mnt\\040card rw,noatime master:1 shared:7 - ext3 /dev/my\\040disk "
        "rw,errors=continue\n"
        // No optional fields, no super options, a tab between fields.
        "25 1 0:53 /\t/run - tmpfs tmpfs\n"
        // No dash, then too few fields after it: left out.
        "26 1 8:1 / /boot rw shared:2 ext4 /dev/sda1 rw\n"
        "27 1 8:2 / /home rw - ext4\n"
        // Last line without its newline.
        "700 26 0:61 /sub /media/x\\134y rw,nosuid - fuse.sshfs host:/ rw,user_id=0";
    const std::vector<platform::MountEntry> entries = platform::parseMountInfo(text);
    ASSERT_EQ(entries.size(), 3u);

    const platform::MountEntry& card = entries[0];
    EXPECT_EQ(card.mountId, 36);
    EXPECT_EQ(card.numbers, "98:0");
    EXPECT_EQ(card.root, "/mnt1");
    EXPECT_EQ(card.mountPoint, "/mnt card");
    EXPECT_EQ(card.mountOptions, "rw,noatime");
    EXPECT_EQ(card.fsType, "ext3");
    EXPECT_EQ(card.source, "/dev/my disk");
    EXPECT_EQ(card.superOptions, "rw,errors=continue");

    EXPECT_EQ(entries[1].mountId, 25);
    EXPECT_EQ(entries[1].mountPoint, "/run");
    EXPECT_EQ(entries[1].fsType, "tmpfs");
    EXPECT_EQ(entries[1].source, "tmpfs");
    EXPECT_EQ(entries[1].superOptions, "");

    EXPECT_EQ(entries[2].mountId, 700);
    EXPECT_EQ(entries[2].root, "/sub");
    EXPECT_EQ(entries[2].mountPoint, "/media/x\\y");
    EXPECT_EQ(entries[2].fsType, "fuse.sshfs");
    EXPECT_TRUE(platform::isFuseType(entries[2].fsType));
    EXPECT_EQ(entries[2].source, "host:/");
}

}  // namespace
