/*
 * Builds the catalogue of block devices from sysfs, udev's links under the dev root and proc, each
 * taken from the given roots. A Scanner walks <sys>/block for whole disks and their partitions,
 * adds devices found only under class/block, copies each disk's facts to its partitions, then adds
 * labels, mount points, swap use and the holdsSystem mark, and returns the devices sorted by
 * major:minor. byName_ and byNumber_ hold positions in devices_ and are filled only through
 * remember, so each later step finds a device by either key. Two further functions find the mount
 * point serving a file and tell whether a device's name is that of a physical disk.
 */
#include "platform/devices/BlockCatalogue.h"

#include "platform/base/AsciiText.h"
#include "platform/devices/MediumIdentity.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"
#include "platform/devices/VolumeLabel.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

namespace platform {
namespace fs = std::filesystem;

namespace {

// Small sysfs and proc files only; anything longer is not what we expect there.
constexpr std::size_t kMaxSmallFile = 64 * 1024;

// Reads at most limit bytes; longer content is cut at the limit. A missing or unreadable file
// gives nullopt, an empty one "".
std::optional<std::string> readFile(const fs::path& path, std::size_t limit = kMaxSmallFile) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::optional<std::string> readLine(const fs::path& path) {
    // One-line attributes are capped at 4096 bytes before the blanks are trimmed.
    auto text = readFile(path, 4096);
    if (!text)
        return std::nullopt;
    return trimBlanks(*text);
}

std::optional<std::uint64_t> readUnsigned(const fs::path& path) {
    auto line = readLine(path);
    if (!line)
        return std::nullopt;
    return parseUnsigned(*line);
}

std::optional<std::pair<unsigned, unsigned>> parseMajorMinor(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto major = parseUnsigned(s.substr(0, colon));
    auto minor = parseUnsigned(s.substr(colon + 1));
    // Values beyond 32 bits are refused before the casts: "8:16" gives (8, 16), while "8" or "8:x"
    // gives nullopt.
    if (!major || !minor || *major > 0xFFFFFFFFu || *minor > 0xFFFFFFFFu)
        return std::nullopt;
    return std::make_pair(static_cast<unsigned>(*major), static_cast<unsigned>(*minor));
}

std::vector<std::string> listDirectory(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error ends the listing quietly with what was read so far; a missing folder gives an empty
    // list. Sorting keeps the scan order the same from run to run.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

bool pathExists(const fs::path& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

bool startsWithThenDigit(const std::string& name, std::string_view prefix) {
    // Needs a digit right after the prefix: "sr0" matches "sr", while "sr" and "srx" do not.
    return name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name[prefix.size()] >= '0' && name[prefix.size()] <= '9';
}

// Labels escape awkward characters as "\x20" (hex) in udev's by-label links.
std::string unescapeHex(std::string_view s) {
    // For example "My\x20Disk" becomes "My Disk"; a backslash not followed by "x" and two hex
    // digits is copied as it stands.
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hexDigit(s[i + 2]) >= 0 &&
            hexDigit(s[i + 3]) >= 0) {
            out.push_back(static_cast<char>(hexDigit(s[i + 2]) * 16 + hexDigit(s[i + 3])));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::vector<std::string> splitFields(const std::string& line) {
    // Fields are split on any run of blanks.
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string f; in >> f;)
        fields.push_back(f);
    return fields;
}

std::uint32_t sanitizeSectorSize(std::optional<std::uint64_t> v) {
    // Keeps only a power of two from 512 to 65536: 4096 stays, while 0, 520 or a missing value
    // gives 512. v & (v - 1) is zero only for a power of two.
    if (!v || *v < 512 || *v > 65536 || (*v & (*v - 1)) != 0)
        return 512;
    return static_cast<std::uint32_t>(*v);
}

std::uint64_t bytesFromSectors(std::optional<std::uint64_t> sectors) {
    // The size attribute is counted in 512-byte units here; a missing value or one whose byte
    // count would overflow gives 0, which readCommon treats as no media.
    if (!sectors || *sectors > UINT64_MAX / 512)
        return 0;
    return *sectors * 512;
}

class Scanner {
public:
    explicit Scanner(const CatalogueRoots& roots) : roots_(roots) {}

    // The order matters: partitions are finished only after all disks are known, probeLoopLabels
    // looks only at devices still unlabelled after readLabels, and propagateSystem runs last
    // because its seeds come from readMounts and readSwaps.
    std::vector<BlockDevice> run() {
        const fs::path sysBlock = fs::path(roots_.sys) / "block";
        for (const auto& name : listDirectory(sysBlock))
            addWholeDisk(name, sysBlock / name);
        addFromClassBlock();
        finishPartitions();
        readLabels();
        probeLoopLabels();
        readMounts();
        readSwaps();
        propagateSystem();
        // Sorting moves devices, so the positions in byName_, byNumber_, systemSeeds_ and
        // wholeMounted_ are stale from here; nothing reads them afterwards.
        std::sort(devices_.begin(), devices_.end(), [](const BlockDevice& a, const BlockDevice& b) {
            return std::tie(a.major, a.minor) < std::tie(b.major, b.minor);
        });
        return std::move(devices_);
    }

private:
    // A reference: the roots must outlive the Scanner, which scanBlockDevices makes and drops
    // within one call.
    const CatalogueRoots& roots_;
    std::vector<BlockDevice> devices_;
    std::map<std::string, std::size_t> byName_;
    std::map<std::pair<unsigned, unsigned>, std::size_t> byNumber_;
    // Devices found holding the root, /boot, /usr or a swap area, from which propagateSystem
    // starts.
    std::set<std::size_t> systemSeeds_;
    std::set<std::size_t> wholeMounted_;  // devices whose mount point shows the whole volume

    // Fills the facts every device has; false when the device has no usable identity.
    bool readCommon(BlockDevice& d, const fs::path& dir) {
        // A number or a name already taken means the device is skipped, so the first one seen
        // wins: those under <sys>/block come before class/block.
        auto dev = readLine(dir / "dev");
        auto numbers = dev ? parseMajorMinor(*dev) : std::nullopt;
        if (!numbers || byNumber_.count(*numbers) != 0 || byName_.count(d.name) != 0)
            return false;
        // A device whose hidden attribute reads 1 is left out of the catalogue.
        if (readUnsigned(dir / "hidden").value_or(0) == 1)
            return false;
        d.major = numbers->first;
        d.minor = numbers->second;
        // The node is built from the dev root and the kernel name, not from udev's links.
        d.node = (fs::path(roots_.dev) / d.name).string();
        d.sizeBytes = bytesFromSectors(readUnsigned(dir / "size"));
        // A zero size, also the 0 of a missing or overflowing value, marks the device as holding
        // no media.
        d.mediaPresent = d.sizeBytes > 0;
        for (const auto& slave : listDirectory(dir / "slaves"))
            d.slaves.push_back(slave);
        return true;
    }

    void remember(BlockDevice d) {
        byName_[d.name] = devices_.size();
        byNumber_[{d.major, d.minor}] = devices_.size();
        devices_.push_back(std::move(d));
    }

    void classifyWholeDisk(BlockDevice& d, const fs::path& dir) {
        d.logicalSectorSize = sanitizeSectorSize(readUnsigned(dir / "queue/logical_block_size"));
        d.removable = readUnsigned(dir / "removable").value_or(0) == 1;
        const auto scsiType = readLine(dir / "device/type");
        // Each kind is recognised by kernel name, by major number, or for optical drives also by
        // the SCSI type read above.
        d.optical = startsWithThenDigit(d.name, "sr") || d.major == 11 || scsiType == "5";
        d.floppy = startsWithThenDigit(d.name, "fd") || d.major == 2;
        d.ramDisk = startsWithThenDigit(d.name, "ram") || startsWithThenDigit(d.name, "zram") ||
                    d.major == 1;
        d.loop = startsWithThenDigit(d.name, "loop") || d.major == 7;
        if (d.loop)
            d.backingFile = readLine(dir / "loop/backing_file").value_or("");
        // Memory cards are removable media even where the slot says otherwise; built-in
        // eMMC reports the type "MMC".
        if (startsWithThenDigit(d.name, "mmcblk") && scsiType != "MMC")
            d.removable = true;
        if (d.optical || d.floppy)
            d.removable = true;
    }

    void addWholeDisk(const std::string& name, const fs::path& dir) {
        BlockDevice d;
        d.name = name;
        if (!readCommon(d, dir))
            return;
        classifyWholeDisk(d, dir);
        // A whole disk's whole-disk size is its own size.
        d.wholeDiskBytes = d.sizeBytes;
        remember(std::move(d));
        // Partitions are added after the disk is remembered, and only children with a partition
        // attribute count.
        for (const auto& child : listDirectory(dir))
            if (pathExists(dir / child / "partition"))
                addPartition(child, name, dir / child);
    }

    void addPartition(const std::string& name, const std::string& parent, const fs::path& dir) {
        BlockDevice d;
        d.name = name;
        if (!readCommon(d, dir))
            return;
        d.partition = true;
        d.parent = parent;
        const auto number = readUnsigned(dir / "partition").value_or(0);
        // A number that does not fit 32 bits, or a missing one, becomes 0.
        d.partitionNumber = number <= UINT32_MAX ? static_cast<std::uint32_t>(number) : 0;
        const auto start = readUnsigned(dir / "start").value_or(0);
        // A start whose byte offset would overflow becomes 0.
        d.startSector = start <= UINT64_MAX / 512 ? start : 0;
        remember(std::move(d));
    }

    // Devices the kernel lists only under class/block (none on most systems).
    void addFromClassBlock() {
        const fs::path classBlock = fs::path(roots_.sys) / "class/block";
        for (const auto& name : listDirectory(classBlock)) {
            if (byName_.count(name) != 0)
                continue;
            std::error_code ec;
            // canonical follows the class/block link to the device's real sysfs folder; for a
            // partition that folder's parent names the disk.
            const fs::path dir = fs::canonical(classBlock / name, ec);
            if (ec)
                continue;
            if (pathExists(dir / "partition"))
                addPartition(name, dir.parent_path().filename().string(), dir);
            else
                addWholeDisk(name, dir);
        }
    }

    // A partition inherits its disk's sector size and media facts.
    void finishPartitions() {
        // Runs after every device is added, so any listed disk can be found. A partition whose
        // disk is not in the catalogue keeps its defaults and takes its own size as the whole-disk
        // size.
        for (auto& d : devices_) {
            if (!d.partition)
                continue;
            auto it = byName_.find(d.parent);
            if (it == byName_.end()) {
                d.wholeDiskBytes = d.sizeBytes;
                continue;
            }
            const BlockDevice& disk = devices_[it->second];
            d.logicalSectorSize = disk.logicalSectorSize;
            d.removable = disk.removable;
            d.optical = disk.optical;
            d.floppy = disk.floppy;
            d.ramDisk = disk.ramDisk;
            d.loop = disk.loop;
            d.backingFile = disk.backingFile;
            d.wholeDiskBytes = disk.sizeBytes;
        }
    }

    void readLabels() {
        const fs::path dir = fs::path(roots_.dev) / "disk/by-label";
        for (const auto& entry : listDirectory(dir)) {
            std::error_code ec;
            const fs::path target = fs::read_symlink(dir / entry, ec);
            if (ec)
                continue;
            // The link target (for example "../../sdb1") is matched by its last name only; the
            // first label found for a device is kept.
            auto it = byName_.find(target.filename().string());
            if (it != byName_.end() && devices_[it->second].label.empty())
                devices_[it->second].label = unescapeHex(entry);
        }
    }

    // Loop devices read files: their labels are read from the superblock where udev named
    // none (the node must be a real block device; nothing else is opened).
    void probeLoopLabels() {
        for (BlockDevice& d : devices_) {
            struct stat st {};
            // The node is opened only when it is a block device carrying the catalogue's own
            // numbers and the loop device has a nonzero size.
            if (!d.loop || !d.label.empty() || d.sizeBytes == 0 ||
                ::stat(d.node.c_str(), &st) != 0 || !S_ISBLK(st.st_mode) ||
                st.st_rdev != makedev(d.major, d.minor))
                continue;
            d.label = probeVolumeLabel(d.node);
        }
    }

    // The device a path names: a node under <dev> (followed through its links), or for any
    // other path the device whose file system holds it.
    std::optional<std::size_t> deviceOfPath(const std::string& path) {
        // A "/dev/..." path is looked up under the dev root, first by the numbers of the node it
        // names, then by the name its links resolve to, e.g. "/dev/mapper/x" to "dm-0".
        if (path.rfind("/dev/", 0) == 0) {
            const fs::path underRoot = fs::path(roots_.dev) / path.substr(5);
            struct stat st {};
            if (::stat(underRoot.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
                auto it = byNumber_.find({major(st.st_rdev), minor(st.st_rdev)});
                if (it != byNumber_.end())
                    return it->second;
            }
            std::error_code ec;
            const fs::path resolved = fs::weakly_canonical(underRoot, ec);
            auto it = byName_.find((ec ? underRoot : resolved).filename().string());
            if (it != byName_.end())
                return it->second;
            return std::nullopt;
        }
        // Any other path maps to the device holding its file system, found by st_dev.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0)
            return std::nullopt;
        auto it = byNumber_.find({major(st.st_dev), minor(st.st_dev)});
        if (it == byNumber_.end())
            return std::nullopt;
        return it->second;
    }

    void readMounts() {
        std::optional<std::size_t> root;
        for (const MountEntry& mount : readMountInfo(roots_.proc)) {
            const std::string& fsRoot = mount.root;
            const std::string& mountPoint = mount.mountPoint;
            const std::string& fsType = mount.fsType;
            const std::string& source = mount.source;
            const auto numbers = parseMajorMinor(mount.numbers);
            if (!numbers)
                continue;
            std::optional<std::size_t> index;
            if (auto it = byNumber_.find(*numbers); it != byNumber_.end())
                index = it->second;
            else if (numbers->first == 0 && source.rfind("/dev/", 0) == 0)
                // File systems spanning several devices (btrfs) report an anonymous
                // major 0; their source still names the device.
                index = deviceOfPath(source);
            if (!index)
                continue;
            // The first mount of the whole volume is the device's mount point; a bind mount of
            // a subfolder stands in only while no whole mount is listed.
            BlockDevice& d = devices_[*index];
            const bool whole = fsRoot == "/";
            // For example a bind mount of a subfolder on /srv is taken first, then replaced by a
            // later whole mount on /mnt; any further whole mount leaves /mnt in place.
            if (d.mountPoint.empty() || (whole && wholeMounted_.count(*index) == 0)) {
                d.mountPoint = mountPoint;
                d.fileSystem = fsType;
                if (whole)
                    wholeMounted_.insert(*index);
            }
            if (mountPoint == "/")
                root = index;  // the last mount on "/" is the one in force
            if (mountPoint == "/" || mountPoint == "/boot" || mountPoint == "/usr")
                systemSeeds_.insert(*index);
        }
        // At most one device gets the rootVolume mark.
        if (root)
            devices_[*root].rootVolume = true;
    }

    void readSwaps() {
        auto text = readFile(fs::path(roots_.proc) / "swaps", 1024 * 1024);
        if (!text)
            return;
        std::istringstream lines(*text);
        std::string line;
        // The first line holds column names. fields[0] is the swap area's path with blanks escaped
        // in octal; a swap file maps to the device whose file system holds it.
        std::getline(lines, line);  // header
        while (std::getline(lines, line)) {
            const auto fields = splitFields(line);
            if (fields.empty())
                continue;
            if (auto index = deviceOfPath(unescapeOctal(fields[0])))
                systemSeeds_.insert(*index);
        }
    }

    // A device that holds the system passes that on to everything it is built on: dm and md
    // slaves, and a partition's disk.
    void propagateSystem() {
        // Depth first, with holdsSystem as the visited mark, so shared slaves or a loop of slaves
        // are handled only once and the walk ends.
        std::vector<std::size_t> work(systemSeeds_.begin(), systemSeeds_.end());
        while (!work.empty()) {
            const std::size_t i = work.back();
            work.pop_back();
            if (devices_[i].holdsSystem)
                continue;
            devices_[i].holdsSystem = true;
            std::vector<std::string> below = devices_[i].slaves;
            if (devices_[i].partition)
                below.push_back(devices_[i].parent);
            for (const auto& name : below)
                if (auto it = byName_.find(name); it != byName_.end())
                    work.push_back(it->second);
        }
    }
};

}  // namespace

// Each call scans anew; nothing is kept between calls.
std::vector<BlockDevice> scanBlockDevices(const CatalogueRoots& roots) {
    return Scanner(roots).run();
}

namespace {

// The mount point among candidates that a FUSE daemon holding the file open was started with:
// its arguments, taken from its working folder, name both the file and the mount point.
}  // namespace

std::string mountPointOfFile(const std::string& path, const CatalogueRoots& roots) {
    std::error_code ec;
    // A path that cannot be resolved or stat'ed gives an empty result.
    const fs::path file = fs::canonical(path, ec);
    struct stat identity {};
    if (ec || ::stat(file.c_str(), &identity) != 0)
        return {};
    std::vector<MountEntry> fuseMounts;
    for (const MountEntry& mount : readMountInfo(roots.proc)) {
        // A mount whose source names the file itself is returned at once, before any FUSE mount is
        // looked at.
        if (mount.source == file.string())
            return mount.mountPoint;
        if (mount.fsType.rfind("fuse", 0) == 0)
            fuseMounts.push_back(mount);
    }
    // FUSE daemons (fusefat, ...) name themselves as the source, and their arguments may name the
    // file relative to a folder they have left: a FUSE mount is the file's when the daemon serving
    // it holds the file open.
    TMediumIdentity medium;
    // The file's identity: its device number when it is a block device, and the file system and
    // inode holding it.
    medium.blockDevice = S_ISBLK(identity.st_mode);
    medium.rdev = identity.st_rdev;
    medium.fileDevice = identity.st_dev;
    medium.inode = identity.st_ino;
    const TSystemRoots systemRoots{QString::fromStdString(roots.proc),
                                   QString::fromStdString(roots.sys)};
    // What the daemons hold is read once for all the mounts.
    const std::vector<ProcessHolds> held =
        fuseMounts.empty() ? std::vector<ProcessHolds>() : heldObjects(false, roots.proc);
    for (const MountEntry& mount : fuseMounts) {
        const auto numbers = parseMajorMinor(mount.numbers);
        // The first FUSE mount that FileSystemOnMedium ties to the file's identity is returned;
        // none gives an empty string.
        if (numbers &&
            FileSystemOnMedium(medium, makedev(numbers->first, numbers->second), systemRoots, held))
            return mount.mountPoint;
    }
    return {};
}

bool isPhysicalDiskKind(const BlockDevice& device) {
    // Partitions never count, and a loop device counts only while it holds media.
    if (device.partition)
        return false;
    if (device.loop)
        return device.mediaPresent;
    const std::string_view name = device.name;
    auto allOf = [](std::string_view s, char lo, char hi) {
        return !s.empty() &&
               std::all_of(s.begin(), s.end(), [&](char c) { return c >= lo && c <= hi; });
    };
    // Whole names only: "sda", "vdb", "hda" and "xvdaa" count, while "sda1" fails because its tail
    // holds a digit.
    for (std::string_view prefix : {"sd", "vd", "hd", "xvd"})
        if (name.substr(0, prefix.size()) == prefix && allOf(name.substr(prefix.size()), 'a', 'z'))
            return true;
    if (name.substr(0, 6) == "mmcblk" && allOf(name.substr(6), '0', '9'))
        return true;
    // nvme<controller>n<namespace>
    if (name.substr(0, 4) == "nvme") {
        // The search starts after "nvme": "nvme0n1" splits into "0" and "1" and counts;
        // "nvme0n1p1" has the tail "1p1" and "nvmen1" an empty controller part, so neither counts.
        const auto n = name.find('n', 4);
        return n != std::string_view::npos && allOf(name.substr(4, n - 4), '0', '9') &&
               allOf(name.substr(n + 1), '0', '9');
    }
    return false;
}

}  // namespace platform
