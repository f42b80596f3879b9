/*
 * Takes a write lease with fcntl F_SETLEASE when constructed and tells a refusal (EAGAIN) apart
 * from missing lease support. The lease is given back on destruction, or as soon as F_GETLEASE
 * shows it broken. The SIGIO that a lease break sends is set to ignored first, once per process.
 */
#include "platform/devices/WriteLease.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace platform {

void ignoreLeaseBreakSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        // Only the untouched default disposition is replaced, so a SIGIO handler of the program's
        // own, plain or SA_SIGINFO, stays.
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            (current.sa_flags & SA_SIGINFO) == 0) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGIO, &ignore, nullptr);
        }
    });
}

WriteLease::WriteLease(int fd) : m_fd(fd), m_start(Start::Unavailable) {
    ignoreLeaseBreakSignal();
    if (::fcntl(m_fd, F_SETLEASE, F_WRLCK) == 0) {
        m_start = Start::Held;
        m_held = true;
        return;
    }
    m_error = errno;
    // EAGAIN means another descriptor had the file open; any other errno counts as no lease
    // support.
    m_start = m_error == EAGAIN ? Start::Refused : Start::Unavailable;
}

WriteLease::~WriteLease() {
    Release();
}

bool WriteLease::Intact() {
    if (!m_held)
        return false;
    // While a break is pending the kernel answers with the lease it is breaking to; once the
    // break time has passed, with none.
    if (::fcntl(m_fd, F_GETLEASE) == F_WRLCK)
        return true;
    Release();
    return false;
}

void WriteLease::Release() {
    if (!m_held)
        return;
    ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    m_held = false;
}

}  // namespace platform
