#pragma once
// What the access helper and the broker say to each other. The helper is started as
//
//   tembrix-access-helper read|write <node> <major>:<minor>
//
// with a Unix stream socket as its standard output. It answers with one message: the byte 'Y'
// with the open descriptor attached (SCM_RIGHTS), or the byte 'N' followed by the reason in
// words. Its exit status says the same: 0 granted, 1 refused, 2 a request it does not
// understand. (126 and 127 are what pkexec answers for a dismissed question and a refused
// authorisation, so the helper never uses them.)

#include "platform/base/FileIo.h"
#include "platform/devices/AccessBroker.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform {

inline constexpr int kHelperGranted = 0;
inline constexpr int kHelperRefused = 1;
inline constexpr int kHelperBadRequest = 2;
inline constexpr int kLauncherDismissed = 126;
inline constexpr int kLauncherNotAuthorised = 127;
inline constexpr std::size_t kHelperReasonLimit = 1024;

// The flags of every open of a device node: read-only for reading; write-only and exclusive
// for writing (the system refuses a mounted or otherwise claimed device). What is written is on
// the medium once the writer has flushed it (fdatasync), which it does before it reports done.
int deviceOpenFlags(AccessMode mode);

bool sendGrant(int socket, int fd);
bool sendRefusal(int socket, std::string_view reason);

struct HelperReply {
    bool granted = false;
    FileHandle fd{-1};
    std::string reason;
};

// Reads the one message; nullopt when the helper ended without one.
std::optional<HelperReply> receiveReply(int socket);

}  // namespace platform
