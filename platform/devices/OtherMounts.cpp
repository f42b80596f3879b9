#include "platform/devices/OtherMounts.h"

#include "platform/devices/MountInfo.h"
#include "platform/devices/ProcessTable.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>

namespace platform {

namespace {

// One line of a mountinfo table with what propagation needs.
struct TableMount {
    std::string id;
    std::string parent;
    std::string numbers;
    std::string mountPoint;
    std::vector<std::string> tags;  // "shared:3", "master:5"
};

std::vector<TableMount> readTable(const std::string& file) {
    std::vector<TableMount> table;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream words(line);
        for (std::string f; words >> f;)
            fields.push_back(f);
        const auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 7 || dash == fields.end())
            continue;
        TableMount m{fields[0], fields[1], fields[2], unescapeOctal(fields[4]), {}};
        m.tags.assign(fields.begin() + 6, dash);
        table.push_back(std::move(m));
    }
    return table;
}

std::string linkText(const std::string& path) {
    char buffer[256];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

const TableMount* byId(const std::vector<TableMount>& table, const std::string& id) {
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const TableMount& m) { return m.id == id; });
    return found == table.end() ? nullptr : &*found;
}

std::string peerGroupOf(const TableMount* mount, const char* kind) {
    if (mount == nullptr)
        return {};
    for (const std::string& tag : mount->tags)
        if (tag.rfind(kind, 0) == 0)
            return tag.substr(std::string(kind).size());
    return {};
}

struct Namespace {
    pid_t pid = 0;
    std::vector<TableMount> table;
};

// The mount table of every mount namespace but this process's own, one process of each.
std::vector<Namespace> otherNamespaces(const std::string& procRoot) {
    std::vector<Namespace> found;
    const std::string own = linkText(procRoot + "/self/ns/mnt");
    std::set<std::string> seen{own};
    DIR* dir = ::opendir(procRoot.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(),
                                         [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        const std::string ns = linkText(procRoot + '/' + name + "/ns/mnt");
        if (ns.empty() || !seen.insert(ns).second)
            continue;
        Namespace n;
        n.pid = static_cast<pid_t>(std::stol(name));
        n.table = readTable(procRoot + '/' + name + "/mountinfo");
        if (!n.table.empty())
            found.push_back(std::move(n));
    }
    ::closedir(dir);
    return found;
}

OtherMount sighting(const TableMount& m, pid_t pid, const std::string& procRoot) {
    OtherMount o;
    o.mountPoint = m.mountPoint;
    o.namespacePid = pid;
    if (pid != 0)
        o.processName = readProcess(pid, procRoot).name;
    return o;
}

}  // namespace

std::vector<OtherMount> otherMountsOf(const std::string& numbers, const std::string& mountPoint,
                                      const std::string& procRoot) {
    std::vector<OtherMount> found;
    const std::vector<TableMount> own = readTable(procRoot + "/self/mountinfo");
    const TableMount* ours = nullptr;
    for (const TableMount& m : own)
        if (m.numbers == numbers && m.mountPoint == mountPoint)
            ours = &m;
    for (const TableMount& m : own)
        if (m.numbers == numbers && &m != ours)
            found.push_back(sighting(m, 0, procRoot));
    // The peer group the unmount of ours propagates through: that of its parent.
    const std::string group =
        ours == nullptr ? std::string() : peerGroupOf(byId(own, ours->parent), "shared:");
    for (const Namespace& ns : otherNamespaces(procRoot)) {
        for (const TableMount& m : ns.table) {
            if (m.numbers != numbers)
                continue;
            const TableMount* parent = byId(ns.table, m.parent);
            const bool followsOurs = !group.empty() && m.mountPoint == mountPoint &&
                                     (peerGroupOf(parent, "shared:") == group ||
                                      peerGroupOf(parent, "master:") == group);
            if (!followsOurs)
                found.push_back(sighting(m, ns.pid, procRoot));
        }
    }
    return found;
}

std::vector<OtherMount> mountsOfDevice(unsigned major, unsigned minor,
                                       const std::string& procRoot) {
    const std::string numbers = std::to_string(major) + ':' + std::to_string(minor);
    std::vector<OtherMount> found;
    for (const TableMount& m : readTable(procRoot + "/self/mountinfo"))
        if (m.numbers == numbers)
            found.push_back(sighting(m, 0, procRoot));
    for (const Namespace& ns : otherNamespaces(procRoot))
        for (const TableMount& m : ns.table)
            if (m.numbers == numbers)
                found.push_back(sighting(m, ns.pid, procRoot));
    return found;
}

std::string describeMount(const OtherMount& mount) {
    if (mount.namespacePid == 0)
        return mount.mountPoint;
    return mount.mountPoint + " (in the mount namespace of " + mount.processName + ", process " +
           std::to_string(mount.namespacePid) + ')';
}

}  // namespace platform
