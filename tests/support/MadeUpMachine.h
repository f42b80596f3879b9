#pragma once
// A made-up machine for the media tests, in a FakeBlockTree:
// - start-up disk nvme0n1: /boot on the partition nvme0n1p1, "/" on dm-0 built on nvme0n1p2;
// - a second start-up disk sda: swap on dm-1 built on sda1, and a data partition sda2
//   mounted on /srv;
// - sdb: a fixed 4 TB disk with more sectors than 32 bits count, unmounted;
// - a card reader with a card (sdc, partition sdc1 mounted as "CARD") and an empty one (sdd);
// - an SD card mmcblk0 whose partition is mounted without a label;
// - a card sde whose partition is opened as dm-2 and mounted through it;
// - an optical drive with a data disc (sr0) and an empty one (sr1);
// - loop0 attached to an image, loop1 empty, zram0 as swap.

#include "support/FakeBlockTree.h"

inline constexpr std::uint64_t kMadeUpSdbSectors = 7814037168;  // 512-byte units
inline constexpr std::uint64_t kMadeUpCardSectors = 31116288;
inline constexpr std::uint64_t kMadeUpCdSectors = 1331200;  // 650 MiB in 512-byte units

inline void buildMadeUpMachine(const FakeBlockTree& t) {
    t.disk("nvme0n1", "259:0", 1000215216);
    t.partition("nvme0n1", "nvme0n1p1", "259:1", 1, 2048, 1048576);
    t.partition("nvme0n1", "nvme0n1p2", "259:2", 2, 1050624, 999164592);
    t.disk("dm-0", "253:0", 999160496);
    t.file("sys/block/dm-0/slaves/nvme0n1p2", "");
    t.disk("sda", "8:0", 1953525168);
    t.partition("sda", "sda1", "8:1", 1, 2048, 16777216);
    t.partition("sda", "sda2", "8:2", 2, 16779264, 1936745904);
    t.disk("dm-1", "253:1", 16775168);
    t.file("sys/block/dm-1/slaves/sda1", "");
    t.disk("sdb", "8:16", kMadeUpSdbSectors);
    t.disk("sdc", "8:32", kMadeUpCardSectors, 1);
    t.partition("sdc", "sdc1", "8:33", 1, 8192, kMadeUpCardSectors - 8192);
    t.disk("sdd", "8:48", 0, 1);
    t.disk("sde", "8:64", kMadeUpCardSectors, 1);
    t.partition("sde", "sde1", "8:65", 1, 8192, kMadeUpCardSectors - 8192);
    t.disk("dm-2", "253:2", kMadeUpCardSectors - 12288);
    t.file("sys/block/dm-2/slaves/sde1", "");
    t.disk("mmcblk0", "179:0", 62333952);
    t.partition("mmcblk0", "mmcblk0p1", "179:1", 1, 32768, 62301184);
    t.disk("sr0", "11:0", kMadeUpCdSectors, 1, 2048);
    t.file("sys/block/sr0/device/type", "5\n");
    t.disk("sr1", "11:1", 0, 1, 2048);
    t.file("sys/block/sr1/device/type", "5\n");
    t.disk("loop0", "7:0", 16384);
    t.file("sys/block/loop0/loop/backing_file", "/home/user/card.img\n");
    t.disk("loop1", "7:1", 0);
    t.disk("zram0", "252:0", 8388608);

    t.link("dev/mapper/root", "../dm-0");
    t.link("dev/disk/by-label/CARD", "../../sdc1");
    t.file("proc/self/mountinfo",
           "22 1 253:0 / / rw,relatime shared:1 - ext4 /dev/mapper/root rw\n"
           "23 22 259:1 / /boot rw,relatime - ext4 /dev/nvme0n1p1 rw\n"
           "24 22 8:2 / /srv rw - xfs /dev/sda2 rw\n"
           "25 22 8:33 / /media/user/CARD rw,nosuid - vfat /dev/sdc1 rw\n"
           "26 22 179:1 / /media/user/3F2A-1B7C rw - exfat /dev/mmcblk0p1 rw\n"
           "27 22 253:2 / /media/user/secret rw - ext4 /dev/mapper/secret rw\n");
    t.file("proc/swaps",
           "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
           "/dev/dm-1                               partition\t8387580\t\t0\t\t-2\n"
           "/dev/zram0                              partition\t4194300\t\t0\t\t100\n");
}
