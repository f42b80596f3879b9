#include "platform/devices/ProcessTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

namespace platform {
namespace fs = std::filesystem;

namespace {

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<pid_t> listPids(const std::string& procRoot) {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (fs::directory_iterator it(procRoot, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
            name.size() < 10)
            pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

std::string linkTarget(const fs::path& link) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(link, ec);
    return ec ? std::string() : target.string();
}

// Fields of <proc>/<pid>/stat after the name in brackets (which may hold spaces): state first.
std::vector<std::string> statFields(pid_t pid, const std::string& procRoot) {
    const std::string text = readWhole(fs::path(procRoot) / std::to_string(pid) / "stat");
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream in(text.substr(close + 1));
    for (std::string f; in >> f;)
        fields.push_back(f);
    return fields;
}

bool sameObject(const struct stat& a, const struct stat& b) {
    if (S_ISBLK(a.st_mode))
        return S_ISBLK(b.st_mode) && a.st_rdev == b.st_rdev;
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Processes other than this one of which one descriptor satisfies the test.
std::vector<ProcessInfo> processesWithDescriptor(
    const std::string& procRoot, const std::function<bool(const fs::path& fd)>& test,
    const std::function<bool(const fs::path& process)>& alsoHolds = {}) {
    std::vector<ProcessInfo> found;
    const pid_t self = ::getpid();
    for (pid_t pid : listPids(procRoot)) {
        if (pid == self)
            continue;
        const fs::path process = fs::path(procRoot) / std::to_string(pid);
        bool holds = alsoHolds && alsoHolds(process);
        std::error_code ec;
        for (fs::directory_iterator it(process / "fd", ec), end; !holds && !ec && it != end;
             it.increment(ec))
            holds = test(it->path());
        if (holds) {
            ProcessInfo info = readProcess(pid, procRoot);
            if (info.pid != 0)
                found.push_back(std::move(info));
        }
    }
    return found;
}

bool inside(const std::string& path, const std::string& folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            (folder == "/" || path[folder.size()] == '/'));
}

}  // namespace

bool namesPath(const ProcessInfo& process, const std::string& arg, const std::string& path) {
    if (arg.empty() || path.empty())
        return false;
    std::string named = (fs::path(process.workingFolder) / arg).lexically_normal().string();
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    return named == path;
}

ProcessInfo readProcess(pid_t pid, const std::string& procRoot) {
    const fs::path process = fs::path(procRoot) / std::to_string(pid);
    ProcessInfo info;
    struct stat st {};
    const std::vector<std::string> fields = statFields(pid, procRoot);
    if (fields.size() < 20 || ::stat(process.c_str(), &st) != 0)
        return info;
    info.pid = pid;
    info.uid = st.st_uid;
    info.startTime = std::stoull(fields[19]);
    std::string name = readWhole(process / "comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    info.name = name;
    info.executable = linkTarget(process / "exe");
    info.workingFolder = linkTarget(process / "cwd");
    std::istringstream args(readWhole(process / "cmdline"));
    for (std::string arg; std::getline(args, arg, '\0');)
        if (!arg.empty())
            info.argv.push_back(arg);
    return info;
}

bool processAlive(pid_t pid, unsigned long long startTime, const std::string& procRoot) {
    const std::vector<std::string> fields = statFields(pid, procRoot);
    return fields.size() >= 20 && fields[0] != "Z" && fields[0] != "X" &&
           std::stoull(fields[19]) == startTime;
}

std::vector<ProcessInfo> processesHolding(const std::string& path, const std::string& procRoot) {
    std::error_code ec;
    const std::string canonical = fs::canonical(path, ec).string();
    struct stat target {};
    if (ec || ::stat(canonical.c_str(), &target) != 0)
        return {};
    const bool device = S_ISBLK(target.st_mode);
    // Compared by the text of the descriptor's link, so that no file system is asked: a slow or
    // hung FUSE mount that some process works in would stall every scan. A device node under
    // /dev (never a FUSE mount) is also compared by its device number, whatever its name.
    return processesWithDescriptor(procRoot, [&](const fs::path& fd) {
        const std::string link = linkTarget(fd);
        if (link == canonical)
            return true;
        struct stat st {};
        return device && link.rfind("/dev/", 0) == 0 && ::stat(fd.c_str(), &st) == 0 &&
               sameObject(target, st);
    });
}

std::vector<ProcessInfo> lastingHolders(const std::string& path, std::chrono::milliseconds wait,
                                        pid_t ignore, const std::string& procRoot) {
    return lastingHolders(std::vector<std::string>{path}, wait, std::vector<pid_t>{ignore},
                          procRoot);
}

std::vector<ProcessInfo> lastingHolders(const std::vector<std::string>& paths,
                                        std::chrono::milliseconds wait,
                                        const std::vector<pid_t>& ignore,
                                        const std::string& procRoot) {
    const auto look = [&] {
        std::vector<ProcessInfo> found;
        for (const std::string& path : paths)
            for (ProcessInfo& p : processesHolding(path, procRoot))
                if (std::find(ignore.begin(), ignore.end(), p.pid) == ignore.end() &&
                    std::none_of(found.begin(), found.end(),
                                 [&](const ProcessInfo& f) { return f.pid == p.pid; }))
                    found.push_back(std::move(p));
        return found;
    };
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<ProcessInfo> holders = look();
    while (!holders.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::vector<ProcessInfo> now = look();
        std::erase_if(holders, [&](const ProcessInfo& before) {
            return std::none_of(now.begin(), now.end(), [&](const ProcessInfo& p) {
                return p.pid == before.pid && p.startTime == before.startTime;
            });
        });
    }
    return holders;
}

std::vector<ProcessInfo> processesInside(const std::string& folder, const std::string& procRoot) {
    return processesWithDescriptor(
        procRoot, [&](const fs::path& fd) { return inside(linkTarget(fd), folder); },
        [&](const fs::path& process) {
            return inside(linkTarget(process / "cwd"), folder) ||
                   inside(linkTarget(process / "root"), folder);
        });
}

std::vector<ProcessInfo> fuseDaemons(const std::string& procRoot) {
    return processesWithDescriptor(
        procRoot, [](const fs::path& fd) { return linkTarget(fd) == "/dev/fuse"; });
}

std::vector<std::string> filesHeldBy(pid_t pid, const std::string& procRoot) {
    std::vector<std::string> files;
    std::error_code ec;
    const fs::path fds = fs::path(procRoot) / std::to_string(pid) / "fd";
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string target = linkTarget(it->path());
        struct stat st {};
        if (target.empty() || target == "/dev/null" || target == "/dev/fuse" ||
            ::stat(it->path().c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode)))
            continue;
        files.push_back(target);
    }
    return files;
}

}  // namespace platform
