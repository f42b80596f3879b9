#include "platform/devices/MountInfo.h"

#include "platform/base/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <iterator>

namespace platform {

namespace {

std::string linkText(const std::string& path) {
    std::array<char, 256> buffer{};
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    return n > 0 ? std::string(buffer.data(), static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

std::string unescapeOctal(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() &&
            std::all_of(s.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                        s.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        [](char c) { return c >= '0' && c <= '7'; })) {
            out.push_back(static_cast<char>(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) |
                                            (s[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

std::optional<dev_t> parseDeviceNumbers(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    unsigned maj = 0;
    unsigned min = 0;
    const char* end = text.data() + text.size();
    const auto a = std::from_chars(text.data(), text.data() + colon, maj);
    const auto b = std::from_chars(text.data() + colon + 1, end, min);
    if (a.ec != std::errc() || a.ptr != text.data() + colon || b.ec != std::errc() ||
        b.ptr != end || colon == 0)
        return std::nullopt;
    return makedev(maj, min);
}

bool isFuseType(std::string_view fsType) {
    return fsType == "fuse" || fsType == "fuseblk" || fsType.substr(0, 5) == "fuse.";
}

bool isLocalType(std::string_view fsType) {
    static constexpr std::array<std::string_view, 22> kLocal = {
        "ext2",  "ext3",     "ext4",  "xfs",     "btrfs",  "f2fs",    "jfs",   "reiserfs",
        "tmpfs", "devtmpfs", "ramfs", "vfat",    "msdos",  "exfat",   "ntfs3", "iso9660",
        "udf",   "squashfs", "erofs", "hfsplus", "nilfs2", "bcachefs"};
    return std::find(kLocal.begin(), kLocal.end(), fsType) != kLocal.end();
}

std::vector<MountEntry> parseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    std::vector<std::string_view> fields;
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        fields.clear();
        for (std::size_t i = 0; i < line.size();) {
            if (space(line[i])) {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && !space(line[j]))
                ++j;
            fields.push_back(line.substr(i, j - i));
            i = j;
        }
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 7 || dash == fields.end() || fields.end() - dash < 3)
            continue;
        const auto number = [](std::string_view field) {
            long long id = -1;
            return std::from_chars(field.data(), field.data() + field.size(), id).ec == std::errc()
                       ? id
                       : -1;
        };
        MountEntry entry{std::string(fields[2]),
                         unescapeOctal(fields[3]),
                         unescapeOctal(fields[4]),
                         std::string(*(dash + 1)),
                         unescapeOctal(*(dash + 2)),
                         std::string(fields[5]),
                         fields.end() - dash > 3 ? std::string(*(dash + 3)) : std::string(),
                         number(fields[0]),
                         number(fields[1]),
                         {}};
        if (dash - fields.begin() > 6)
            entry.propagation.assign(fields.begin() + 6, dash);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountEntry> readMountInfo(const std::string& procRoot) {
    return parseMountInfo(readKernelText(procRoot + "/self/mountinfo"));
}

std::vector<MountNamespace> mountNamespaces(const std::string& procRoot) {
    std::vector<MountNamespace> spaces;
    MountNamespace own;
    own.id = linkText(procRoot + "/self/ns/mnt");
    own.process = ::getpid();
    own.own = true;
    own.mounts = readMountInfo(procRoot);
    spaces.push_back(std::move(own));

    std::vector<pid_t> pids;
    if (DIR* dir = ::opendir(procRoot.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            pid_t pid = 0;
            const std::string_view name = e->d_name;
            if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr ==
                    name.data() + name.size() &&
                pid > 0)
                pids.push_back(pid);
        }
        ::closedir(dir);
    }
    std::sort(pids.begin(), pids.end());
    for (pid_t pid : pids) {
        const std::string process = procRoot + "/" + std::to_string(pid);
        const std::string id = linkText(process + "/ns/mnt");
        if (id.empty() || std::any_of(spaces.begin(), spaces.end(),
                                      [&](const MountNamespace& s) { return s.id == id; }))
            continue;
        MountNamespace space;
        space.id = id;
        space.process = pid;
        space.processName = readKernelText(process + "/comm");
        while (!space.processName.empty() && space.processName.back() == '\n')
            space.processName.pop_back();
        space.mounts = parseMountInfo(readKernelText(process + "/mountinfo"));
        if (!space.mounts.empty())
            spaces.push_back(std::move(space));
    }
    return spaces;
}

const MountEntry* mountHoldingPath(const std::vector<MountEntry>& entries, std::string_view path) {
    if (path.empty() || path.front() != '/')
        return nullptr;
    const MountEntry* best = nullptr;
    for (const MountEntry& entry : entries) {
        const std::string& point = entry.mountPoint;
        const bool holds =
            point == "/" || (path.substr(0, point.size()) == point &&
                             (path.size() == point.size() || path[point.size()] == '/'));
        if (holds && (best == nullptr || point.size() >= best->mountPoint.size()))
            best = &entry;
    }
    return best;
}

}  // namespace platform
