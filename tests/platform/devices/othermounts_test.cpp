// Other mounts of a mounted file system, found in made-up mount tables of several namespaces.

#include "platform/devices/OtherMounts.h"

#include "support/FakeBlockTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> described(const std::vector<platform::OtherMount>& mounts) {
    std::vector<std::string> texts;
    for (const platform::OtherMount& mount : mounts)
        texts.push_back(platform::describeMount(mount));
    return texts;
}

// The card's file system (0:53) is mounted at /media/card under a shared root, bound again at
// /home/user/bound; a namespace of sleep holds a copy that follows the root's unmounts (its root
// a slave of the shared group), one of bwrap a private copy. A second process of bwrap's
// namespace and one of this namespace are not read again (their tables list a mount nobody has).
class OtherMounts : public testing::Test {
protected:
    void SetUp() override {
        tree_.link("proc/self/ns/mnt", "mnt:[1]");
        tree_.file("proc/self/mountinfo",
                   "22 1 253:0 / / rw shared:1 - ext4 /dev/mapper/root rw\n"
                   "30 22 0:53 / /media/card rw,nosuid - fuseblk /dev/sdc1 rw\n"
                   "31 22 0:53 / /home/user/bound rw,nosuid - fuseblk /dev/sdc1 rw\n");
        process(100, "mnt:[1]", "bash", "60 1 0:53 / /not/read rw - fuseblk /dev/sdc1 rw\n");
        process(200, "mnt:[2]", "sleep",
                "40 1 253:0 / / rw master:1 - ext4 /dev/mapper/root rw\n"
                "41 40 0:53 / /media/card rw,nosuid - fuseblk /dev/sdc1 rw\n");
        process(300, "mnt:[3]", "bwrap",
                "50 1 253:0 / / rw - ext4 /dev/mapper/root rw\n"
                "51 50 0:53 / /media/card rw,nosuid - fuseblk /dev/sdc1 rw\n");
        process(301, "mnt:[3]", "bash", "70 1 0:53 / /not/read rw - fuseblk /dev/sdc1 rw\n");
    }
    void process(int pid, const std::string& ns, const std::string& name,
                 const std::string& mountinfo) {
        const std::string dir = "proc/" + std::to_string(pid) + "/";
        tree_.link(dir + "ns/mnt", ns);
        tree_.file(dir + "comm", name + "\n");
        tree_.file(dir + "mountinfo", mountinfo);
    }
    std::string proc() const { return tree_.roots().proc; }

    FakeBlockTree tree_;
};

TEST_F(OtherMounts, BindMountsAndPrivateCopiesCountButACopyThatFollowsTheUnmountDoesNot) {
    EXPECT_EQ(
        described(platform::otherMountsOf("0:53", "/media/card", proc())),
        (std::vector<std::string>{"/home/user/bound",
                                  "/media/card (in the mount namespace of bwrap, process 300)"}));
}

TEST_F(OtherMounts, EveryMountOfADeviceIsNamedOncePerNamespace) {
    EXPECT_EQ(
        described(platform::mountsOfDevice(0, 53, proc())),
        (std::vector<std::string>{"/media/card", "/home/user/bound",
                                  "/media/card (in the mount namespace of sleep, process 200)",
                                  "/media/card (in the mount namespace of bwrap, process 300)"}));
    EXPECT_TRUE(platform::mountsOfDevice(8, 33, proc()).empty());
}

}  // namespace
