#pragma once
// A write lease held on a file this process has open for as long as the object lives: the
// kernel's own account of whether anyone else opens the file meanwhile. The kernel grants it only
// while no other descriptor or mapping is open on the inode (in any process, or in the kernel
// itself, as a loop device over the file), and breaks it as soon as anyone opens the file, by
// whatever name, hard link or mount, for reading or writing. A lease that stays intact from its
// start to a moment therefore proves that nobody but this descriptor could have written to the
// file in between.
//
// A broken lease is given back at once (Intact), so that the program that opened the file goes on
// at once instead of waiting out the system's lease break time.
//
// Holes in that account: on a FUSE file system a hard link is an inode of its own to the kernel,
// so an open under another name of a file with more than one link is not seen (the caller looks
// such a file up by its holders, see openElsewhere); writes to the medium beneath the file system
// are not opens of the file.
//
// The lease is taken on the descriptor given (open for writing: the kernel grants a write lease to
// the one descriptor that writes, but not beside another descriptor of this process). Used by the
// thread that made it.

namespace platform {

class WriteLease {
public:
    enum class Start {
        Held,         // nobody else had the file open
        Refused,      // someone had it open when it was asked for
        Unavailable,  // the file system or the system gives no leases (errno kept in error())
    };

    explicit WriteLease(int fd);
    ~WriteLease();
    WriteLease(const WriteLease&) = delete;
    WriteLease& operator=(const WriteLease&) = delete;

    Start start() const { return m_start; }
    int error() const { return m_error; }
    // True while the lease taken is unbroken: nobody has opened the file since. A lease found
    // broken is given back at once; false from then on, as when it was never held.
    bool Intact();
    // Gives the lease back (nothing when it is not held).
    void Release();

private:
    int m_fd;
    Start m_start;
    int m_error = 0;
    bool m_held = false;
};

// Another program opening a file under a lease of this process sends it SIGIO, whose default
// action ends the process: it is ignored from the first call on, unless the program has a handler
// of its own for it.
void ignoreLeaseBreakSignal();

}  // namespace platform
