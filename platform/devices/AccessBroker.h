#pragma once
// The access broker: asked when the system refuses to open a device node for lack of rights,
// it gets a descriptor of that one node for that one open from a privileged helper, which
// checks the request first, or says why not. Nothing about the node changes: its owner and
// rights stay as they are, and no right outlives the descriptor.
//
// Callers: the main thread of the program that opens the device (the broker blocks while the
// user is asked).

#include "platform/base/FileIo.h"

#include <cstdint>
#include <string>

namespace platform {

enum class AccessMode { Read, Write };

// "reading" or "writing", for messages.
const char* accessWord(AccessMode mode);

struct AccessRequest {
    std::string node;  // the device node, as the catalogue names it ("/dev/sdb")
    AccessMode mode = AccessMode::Read;
    // The identity the caller found at detection; the helper grants nothing else.
    unsigned major = 0;
    unsigned minor = 0;
};

enum class BrokerAnswer {
    Granted,    // fd holds the open descriptor
    Refused,    // not authorised, or the helper's check refused the device
    Cancelled,  // the user dismissed the question
    Failed,     // the helper could not be run or answered nothing usable
};

struct BrokerResult {
    BrokerAnswer answer = BrokerAnswer::Failed;
    FileHandle fd{-1};
    std::string message;  // why, when not granted; names the node and the access
};

class AccessBroker {
public:
    virtual ~AccessBroker() = default;
    virtual BrokerResult requestAccess(const AccessRequest& request) = 0;
};

// The broker of this system: the helper program through pkexec (see HelperAccessBroker.h).
AccessBroker& systemAccessBroker();

}  // namespace platform
