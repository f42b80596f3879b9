/*
 * Finds the other mounts of a file system by its mountinfo device numbers, across every namespace
 * that mountNamespaces reports, and puts them into words. otherMountsOf first finds our topmost
 * mount at mountPoint, and then collects every other mount with the same numbers in our own table.
 * In other namespaces it collects every such mount except a copy at the same point whose parent
 * shares the peer group of our mount's parent.
 */
#include "platform/devices/OtherMounts.h"

#include "platform/devices/MountInfo.h"

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

const MountEntry* byId(const std::vector<MountEntry>& table, long long id) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [&](const MountEntry& m) { return m.mountId == id; });
    return found == table.end() ? nullptr : &*found;
}

// Returns the group after the tag's kind: for "shared:3" and kind "shared:" it returns "3". The
// result is empty when the mount is absent or has no such tag.
std::string peerGroupOf(const MountEntry* mount, std::string_view kind) {
    if (mount == nullptr)
        return {};
    for (const std::string& tag : mount->propagation)
        if (tag.rfind(kind, 0) == 0)
            return tag.substr(kind.size());
    return {};
}

OtherMount sighting(const MountEntry& m, const MountNamespace& space) {
    OtherMount o;
    o.mountPoint = m.mountPoint;
    // Only mounts of other namespaces carry a process, so describeMount prints a bare path for our
    // own.
    if (!space.own) {
        o.namespacePid = space.process;
        o.processName = space.processName;
    }
    return o;
}

}  // namespace

std::vector<OtherMount> otherMountsOf(const std::string& numbers, const std::string& mountPoint,
                                      const std::string& procRoot) {
    std::vector<OtherMount> found;
    const std::vector<MountNamespace> spaces = mountNamespaces(procRoot);
    const MountNamespace& ownSpace = spaces.front();
    const std::vector<MountEntry>& own = ownSpace.mounts;
    const MountEntry* ours = nullptr;
    // The last match is kept, because a later mount on the same folder hides an earlier one, so
    // the last is the topmost.
    for (const MountEntry& m : own)
        if (m.numbers == numbers && m.mountPoint == mountPoint)
            ours = &m;
    for (const MountEntry& m : own)
        if (m.numbers == numbers && &m != ours)
            found.push_back(sighting(m, ownSpace));
    // The peer group the unmount of ours propagates through: that of its parent.
    const std::string group =
        ours == nullptr ? std::string() : peerGroupOf(byId(own, ours->parentId), "shared:");
    for (const MountNamespace& space : spaces) {
        if (space.own)
            continue;
        for (const MountEntry& m : space.mounts) {
            if (m.numbers != numbers)
                continue;
            const MountEntry* parent = byId(space.mounts, m.parentId);
            // For example, if our mount's parent is "shared:7", a container's mount at the same
            // point whose parent is "master:7" goes away with ours. A mount at another point is
            // reported.
            const bool followsOurs = !group.empty() && m.mountPoint == mountPoint &&
                                     (peerGroupOf(parent, "shared:") == group ||
                                      peerGroupOf(parent, "master:") == group);
            if (!followsOurs)
                found.push_back(sighting(m, space));
        }
    }
    return found;
}

std::vector<OtherMount> mountsOfDevice(unsigned major, unsigned minor,
                                       const std::string& procRoot) {
    const std::string numbers = std::to_string(major) + ':' + std::to_string(minor);
    std::vector<OtherMount> found;
    // This overload of mountNamespaces discards its doubts, so a table that cannot be read only
    // leaves its mounts out.
    for (const MountNamespace& space : mountNamespaces(procRoot))
        for (const MountEntry& m : space.mounts)
            if (m.numbers == numbers)
                found.push_back(sighting(m, space));
    return found;
}

std::string describeMount(const OtherMount& mount) {
    if (mount.namespacePid == 0)
        return mount.mountPoint;
    return mount.mountPoint + " (in the mount namespace of " + mount.processName + ", process " +
           std::to_string(mount.namespacePid) + ')';
}

}  // namespace platform
