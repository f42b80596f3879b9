/*
 * The wire format of the helper's single reply. sendGrant and sendRefusal both go through
 * sendMessage, which writes one message with at most one descriptor attached as SCM_RIGHTS.
 * receiveReply takes one message and judges it: a grant only when it is exactly the byte 'Y' with
 * one intact descriptor, a refusal when it is 'N' followed by at most kHelperReasonLimit bytes of
 * reason.
 */
#include "platform/devices/HelperProtocol.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace platform {

int deviceOpenFlags(AccessMode mode) {
    // Writes are flushed by their user (fdatasync) once they are all written, not one by one.
    return mode == AccessMode::Write ? O_WRONLY | O_EXCL | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
}

namespace {

bool sendMessage(int socket, std::string_view bytes, int fd) {
    iovec iov{const_cast<char*>(bytes.data()), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    // The control block is filled in only when there is a descriptor; with fd -1 the message
    // carries bytes alone.
    if (fd >= 0) {
        msg.msg_control = control.data();
        msg.msg_controllen = control.size();
        cmsghdr* header = CMSG_FIRSTHDR(&msg);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &fd, sizeof(int));
    }
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an EPIPE failure instead of a SIGPIPE. A send
        // interrupted by a signal is retried, and a partial send counts as a failure.
        const ssize_t n = ::sendmsg(socket, &msg, MSG_NOSIGNAL);
        if (n >= 0)
            return static_cast<std::size_t>(n) == bytes.size();
        if (errno != EINTR)
            return false;
    }
}

}  // namespace

bool sendGrant(int socket, int fd) {
    return sendMessage(socket, "Y", fd);
}

bool sendRefusal(int socket, std::string_view reason) {
    std::string text = "N";
    // The cut keeps 'N' plus the reason within the receiver's buffer of kHelperReasonLimit + 1
    // bytes.
    text.append(reason.substr(0, kHelperReasonLimit));
    return sendMessage(socket, text, -1);
}

std::optional<HelperReply> receiveReply(int socket) {
    std::array<char, kHelperReasonLimit + 1> bytes{};
    iovec iov{bytes.data(), bytes.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control{};
    msg.msg_control = control.data();
    msg.msg_controllen = control.size();
    ssize_t n = -1;
    do
        n = ::recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    // Zero means the helper closed its end without writing anything.
    if (n <= 0)
        return std::nullopt;

    HelperReply reply;
    for (cmsghdr* header = CMSG_FIRSTHDR(&msg); header != nullptr;
         header = CMSG_NXTHDR(&msg, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len >= CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(header), sizeof(int));
            reply.fd = FileHandle(fd);  // room for one; the kernel drops any more (MSG_CTRUNC)
        }
    }
    // A grant needs all four: the byte 'Y', nothing after it, a descriptor, and no control data
    // cut off by the kernel.
    if (bytes[0] == 'Y' && n == 1 && reply.fd.get() >= 0 && (msg.msg_flags & MSG_CTRUNC) == 0) {
        reply.granted = true;
        return reply;
    }
    reply.fd = FileHandle(-1);
    // Anything that is neither a grant nor begins with 'N' counts as no reply, for example a 'Y'
    // without a descriptor or a 'Y' with more bytes after it.
    if (bytes[0] != 'N')
        return std::nullopt;
    reply.reason.assign(bytes.data() + 1, static_cast<std::size_t>(n) - 1);
    return reply;
}

}  // namespace platform
