#pragma once
// The privileged side of the access broker: checks one request against the block catalogue
// of this machine, opens the node and hands the descriptor back over the socket. Runs as root
// (through pkexec); trusts nothing it is given: the node must be the catalogue's node of the
// named device, a block device with that number before and after the open, and a medium the
// rules allow (platform/devices/MediumRules.h).

#include "platform/devices/BlockCatalogue.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace platform {

// Serves one request (the arguments after the program name) and answers on socket; returns
// the exit status (see HelperProtocol.h). Problems the caller cannot be told over the socket
// go to err.
int runAccessHelper(const std::vector<std::string>& args, int socket, const CatalogueRoots& roots,
                    std::ostream& err);

}  // namespace platform
