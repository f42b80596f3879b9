/*
 * Serves one request of the unprivileged side: three arguments, "read" or "write", the node and
 * "major:minor". The request is checked against a fresh scan of the block catalogue, the node is
 * opened, the open descriptor is checked again, and only then is it handed over the socket with
 * sendGrant. Refusals go back over the socket as text through sendRefusal, each with its exit
 * status; err gets only what cannot be sent, a socket that is not a socket or a grant that could
 * not be delivered.
 */
#include "platform/devices/AccessHelper.h"

#include "platform/devices/HelperProtocol.h"
#include "platform/devices/MediumRules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <ostream>

namespace platform {
namespace {

struct Request {
    AccessMode mode = AccessMode::Read;
    std::string node;
    unsigned major = 0;
    unsigned minor = 0;
};

// Takes only a string made wholly of digits that fits an unsigned: "", "8x", "-1" and an
// overflowing value all give nullopt.
std::optional<unsigned> parseNumber(std::string_view s) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

// For example {"write", "/dev/sdb", "8:16"} gives Write, node "/dev/sdb", major 8, minor 16; "8",
// "8:" or ":16" give nullopt.
std::optional<Request> parseRequest(const std::vector<std::string>& args) {
    if (args.size() != 3 || (args[0] != "read" && args[0] != "write"))
        return std::nullopt;
    Request r;
    r.mode = args[0] == "write" ? AccessMode::Write : AccessMode::Read;
    r.node = args[1];
    const std::string_view number = args[2];
    const auto colon = number.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    auto major = parseNumber(number.substr(0, colon));
    auto minor = parseNumber(number.substr(colon + 1));
    if (!major || !minor)
        return std::nullopt;
    r.major = *major;
    r.minor = *minor;
    return r;
}

// S_ISBLK comes first, so a character device that happens to carry the same numbers never matches.
bool sameDevice(const struct stat& st, const Request& r) {
    return S_ISBLK(st.st_mode) && ::major(st.st_rdev) == r.major && ::minor(st.st_rdev) == r.minor;
}

// Empty when the request may be granted; checked before anything is opened, so that no
// other kind of node (a watchdog, a terminal, a pipe) is ever opened here.
std::string check(const Request& r, const CatalogueRoots& roots) {
    const auto catalogue = scanBlockDevices(roots);
    std::string refusal = accessRefusal(catalogue, r.major, r.minor, r.mode);
    if (!refusal.empty())
        return refusal;
    const BlockDevice* device = findDevice(catalogue, r.major, r.minor);
    // The node named must be the catalogue's node for that number, so an allowed number cannot be
    // paired with another path.
    if (device->node != r.node)
        return r.node + " is not the node of device " + std::to_string(r.major) + ":" +
               std::to_string(r.minor) + " (" + device->node + ")";
    struct stat st {};
    // lstat does not follow links, so a symlink placed at the node's path is not a block device
    // and is refused below.
    if (::lstat(r.node.c_str(), &st) != 0)
        return r.node + ": " + std::strerror(errno);
    if (!sameDevice(st, r))
        return r.node + " is no longer the device that was chosen";
    return {};
}

}  // namespace

int runAccessHelper(const std::vector<std::string>& args, int socket, const CatalogueRoots& roots,
                    std::ostream& err) {
    struct stat sockStat {};
    // Checked before anything is parsed, so that no answer is ever written to a terminal or a
    // file.
    if (::fstat(socket, &sockStat) != 0 || !S_ISSOCK(sockStat.st_mode)) {
        err << "tembrix-access-helper: the answer goes to a socket on standard output; this is"
               " a helper of the program and is not run by hand\n";
        return kHelperBadRequest;
    }
    const auto request = parseRequest(args);
    if (!request) {
        sendRefusal(socket, "the access helper did not understand the request");
        return kHelperBadRequest;
    }
    const std::string refusal = check(*request, roots);
    if (!refusal.empty()) {
        sendRefusal(socket, refusal);
        return kHelperRefused;
    }
    // O_NOFOLLOW keeps a link swapped in after the check from being followed; deviceOpenFlags
    // picks the access by mode.
    FileHandle fd(::open(request->node.c_str(), deviceOpenFlags(request->mode) | O_NOFOLLOW));
    if (fd.get() < 0) {
        const int e = errno;
        sendRefusal(socket, request->node + ": " +
                                (e == EBUSY ? std::string("in use (mounted or held by another"
                                                          " program)")
                                            : std::string(std::strerror(e))));
        return kHelperRefused;
    }
    struct stat st {};
    // The second check, on the open descriptor itself, catches a node replaced between the lstat
    // in check and the open.
    if (::fstat(fd.get(), &st) != 0 || !sameDevice(st, *request)) {
        sendRefusal(socket, request->node + " is no longer the device that was chosen");
        return kHelperRefused;
    }
    if (!sendGrant(socket, fd.get())) {
        err << "tembrix-access-helper: could not hand the descriptor of " << request->node
            << " back: " << std::strerror(errno) << "\n";
        return kHelperRefused;
    }
    return kHelperGranted;
}

}  // namespace platform
