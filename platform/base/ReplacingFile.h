#pragma once
// A file that replaces another only once it is complete. It is written under a temporary name
// in the target's folder (created anew, never through a link) and renamed over the target by
// commit(); a link at the target's name is replaced, not followed. Until then the target stays
// as it was, and a file that is never committed is removed, so that a write that fails half way
// leaves no partial file behind.

#include <string>

#include "platform/base/FileIo.h"

namespace platform {

class ReplacingFile {
public:
    // Creates the temporary file beside target, mode 0666 less the umask. fd() is -1 when it
    // could not be created; error() then holds the reason (an errno value).
    explicit ReplacingFile(const std::string& target);
    // Removes the temporary file unless it was committed.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    int fd() const { return fd_.get(); }
    int error() const { return error_; }
    const std::string& temporaryPath() const { return temporary_; }

    // Flushes the file to its medium, closes it and renames it over the target. False when a
    // step fails (error() says why): the temporary file is then removed and the target stays.
    bool commit();

private:
    std::string target_;
    std::string temporary_;
    FileHandle fd_{-1};
    int error_ = 0;
    bool committed_ = false;

    void discard();
};

}  // namespace platform
