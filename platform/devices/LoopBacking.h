#pragma once
// What a loop device reads, as the kernel knows it (LOOP_GET_STATUS64): the backing file's file
// system and inode, and for a loop over another block device that device's number. A file
// deleted after it was attached keeps its identity; a new file of the same name has another.
//
// To answer, the kernel asks the backing file's file system for the file's attributes, so a
// loop over a file of a FUSE file system whose daemon does not answer holds the question until
// it does. askLoopBacking therefore asks in a thread of its own and waits for the answer only so
// long: a silent file system holds that thread, never the caller. Answers are kept for the loop
// device as it is attached now (its disk sequence number and backing file's name), and a
// question still open is not asked again: a later caller waits for the same one.
//
// Any thread.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace platform {

struct LoopBacking {
    dev_t fileSystem = 0;
    ino_t inode = 0;
    dev_t device = 0;  // the backing block device's number; 0 for a file
};

// The backing of the loop device at node; nullopt when it is no loop device, has nothing
// attached, or cannot be opened.
std::optional<LoopBacking> loopBacking(const std::string& node);

struct LoopAnswer {
    enum class State {
        Backing,   // backing holds what it reads
        Detached,  // nothing is attached (any more)
        Silent,    // no answer within the patience
        Failed,    // the status cannot be read: error says why
    };
    State state = State::Failed;
    LoopBacking backing;
    int error = 0;
};

// What the loop device number `device` (its node at node) reads. sequence and backingName tell
// this attachment from an earlier one of the same device (sysfs "diskseq" and
// "loop/backing_file"; an empty name and sequence 0 keep no answer). The node opened must be that
// block device. patience counts from when the question was first asked.
LoopAnswer askLoopBacking(dev_t device, const std::string& node, unsigned long long sequence,
                          const std::string& backingName, std::chrono::milliseconds patience);

}  // namespace platform
