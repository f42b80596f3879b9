/*
 * Asks a separate helper program, started through a launcher when one is given, to open a block
 * device and pass the open descriptor back. requestAccess spawns the helper with its stdout on one
 * end of a socket pair, reads one reply on the other end and reaps the child. It then maps the
 * reply and the exit status onto Granted, Refused, Cancelled or Failed, each with a message.
 */
#include "platform/devices/HelperAccessBroker.h"

#include "platform/devices/HelperProtocol.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace platform {
namespace {

std::string describe(const AccessRequest& r) {
    return r.node + " for " + accessWord(r.mode);
}

BrokerResult answer(BrokerAnswer kind, std::string message) {
    BrokerResult result;
    result.answer = kind;
    result.message = std::move(message);
    return result;
}

// Waits for the child; its exit status, or -1 when it did not exit normally.
int waitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const char* accessWord(AccessMode mode) {
    return mode == AccessMode::Write ? "writing" : "reading";
}

HelperAccessBroker::HelperAccessBroker(std::string helperPath, std::vector<std::string> launcher)
    : helperPath_(std::move(helperPath)), launcher_(std::move(launcher)) {}

BrokerResult HelperAccessBroker::requestAccess(const AccessRequest& request) {
    // The launcher's words come first, then the helper path, the mode word, the node and
    // major:minor; with no launcher and node /dev/sdb at 8:16 this is helper read /dev/sdb 8:16.
    std::vector<std::string> args = launcher_;
    args.push_back(helperPath_);
    args.push_back(request.mode == AccessMode::Write ? "write" : "read");
    args.push_back(request.node);
    args.push_back(std::to_string(request.major) + ":" + std::to_string(request.minor));
    // argv points into the strings of args, which must stay alive and unchanged until the spawn.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int pair[2];
    // Both ends are close-on-exec. The copy that dup2 makes on stdout does not carry that flag, so
    // the child keeps only stdout.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return answer(BrokerAnswer::Failed, "could not ask for access to " + describe(request) +
                                                ": " + std::strerror(errno));
    FileHandle ours(pair[0]);
    FileHandle theirs(pair[1]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0], the launcher or the helper, must be a path to
    // the program.
    const int rc = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's copy of the child's end leaves the child as that end's only holder.
    theirs.close();
    if (rc != 0)
        return answer(BrokerAnswer::Failed, "could not ask for access to " + describe(request) +
                                                ": " + argv[0] + " cannot be started (" +
                                                std::strerror(rc) + ")");

    // The reply is read before the child is reaped. Granted needs both a granted reply and the
    // exit status kHelperGranted.
    auto reply = receiveReply(ours.get());
    const int status = waitFor(pid);
    if (reply && reply->granted && status == kHelperGranted) {
        BrokerResult result;
        result.answer = BrokerAnswer::Granted;
        result.fd = std::move(reply->fd);
        return result;
    }
    // An explicit refusal from the helper takes precedence over the exit status. The launcher's
    // own statuses count only when a launcher was given.
    if (reply && !reply->granted)
        return answer(BrokerAnswer::Refused, "the access helper refused to open " +
                                                 describe(request) + ": " + reply->reason);
    if (!launcher_.empty() && status == kLauncherDismissed)
        return answer(BrokerAnswer::Cancelled,
                      "the question for access to " + describe(request) + " was cancelled");
    if (!launcher_.empty() && status == kLauncherNotAuthorised)
        return answer(BrokerAnswer::Refused, "not authorised to open " + describe(request) + " (" +
                                                 launcher_[0] + " refused or could not ask)");
    // Every other outcome is a failure; the message gives the exit status, or says that the child
    // did not end normally.
    return answer(BrokerAnswer::Failed, "the access helper gave no answer for " +
                                            describe(request) + " (" +
                                            (status < 0 ? std::string("it did not end normally")
                                                        : "exit status " + std::to_string(status)) +
                                            ")");
}

// Prefers the installed helper. Otherwise it looks beside the running executable, found through
// /proc/self/exe; when that link cannot be read, the installed path is returned anyway.
std::string accessHelperPath() {
    std::error_code ec;
    if (std::filesystem::exists(kInstalledAccessHelper, ec))
        return kInstalledAccessHelper;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return kInstalledAccessHelper;
    return (self.parent_path() / kAccessHelperName).string();
}

// One broker for the whole process, built on first use, with kPkexec as its launcher.
AccessBroker& systemAccessBroker() {
    static HelperAccessBroker broker(accessHelperPath(), {kPkexec});
    return broker;
}

}  // namespace platform
