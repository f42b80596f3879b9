#pragma once
// The access broker of this system: runs the access helper for each request, through a
// launcher that gives it root's rights after asking the user (pkexec), and takes the
// descriptor it hands back. The helper and the launcher are started with an argument list,
// never through a shell.

#include "platform/devices/AccessBroker.h"

#include <string>
#include <vector>

namespace platform {

inline constexpr const char* kAccessHelperName = "tembrix-access-helper";
inline constexpr const char* kInstalledAccessHelper = "/usr/libexec/tembrix/tembrix-access-helper";
inline constexpr const char* kPkexec = "/usr/bin/pkexec";

class HelperAccessBroker : public AccessBroker {
public:
    // launcher: the program (absolute path) and arguments put in front of the helper;
    // empty runs the helper directly, as the tests do as root.
    HelperAccessBroker(std::string helperPath, std::vector<std::string> launcher);

    BrokerResult requestAccess(const AccessRequest& request) override;

private:
    std::string helperPath_;
    std::vector<std::string> launcher_;
};

// The helper this program runs: the installed one when present, else the one beside the
// running program.
std::string accessHelperPath();

}  // namespace platform
