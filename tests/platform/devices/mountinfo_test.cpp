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

// A namespace the kernel will not name is told by its mounts, also when a mount came or went
// between reading the two tables: before, such a table read as another namespace, and every
// mount of ours as "also mounted" there.
TEST(MountInfo, TablesOfOneNamespaceShareAMountWhateverCameMeanwhile) {
    const auto table = [](const char* text) { return platform::parseMountInfo(text); };
    const auto ours = table(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:51 / /tmp/card rw - fuse.fusefat /dev/loop3 rw\n");
    const auto sameLater = table(
        "27 1 254:0 / / rw - ext4 /dev/vda rw\n"
        "40 27 0:51 / /tmp/card rw - fuse.fusefat /dev/loop3 rw\n"
        "41 27 0:52 / /tmp/stick rw - fuse.fusefat /dev/loop4 rw\n");
    const auto another = table(
        "300 299 254:0 / / rw - ext4 /dev/vda rw\n"
        "301 300 0:51 / /tmp/card rw - fuse.fusefat /dev/loop3 rw\n");
    EXPECT_TRUE(platform::shareAMount(ours, sameLater));
    EXPECT_TRUE(platform::shareAMount(sameLater, ours));
    EXPECT_FALSE(platform::shareAMount(ours, another));
    EXPECT_FALSE(platform::shareAMount(ours, {}));
}

}  // namespace
