/*
 * Writes a file under a random hidden name beside its target and puts it over the target only in
 * commit. The constructor tries up to 100 names, each opened exclusively without following a link;
 * commit flushes, closes and renames, and discard, also run by the destructor, closes and unlinks
 * the temporary.
 */
#include "platform/base/ReplacingFile.h"

#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {
namespace {

constexpr int kNameAttempts = 100;
// Room left in a file name (at most 255 bytes) for the target's name inside the temporary one.
constexpr std::size_t kNameKept = 200;

// "<folder>/.<name>.<8 hex digits>.part" beside target.
std::string temporaryNameBeside(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // The name is cut to 200 bytes so that the dot and the 14-byte suffix ".xxxxxxxx.part" still
    // fit in a 255-byte name.
    const std::string name = target.substr(folder.size()).substr(0, kNameKept);
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", QRandomGenerator::system()->generate());
    return folder + "." + name + suffix;
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
    if (target.empty() || target.back() == '/') {
        error_ = EISDIR;
        return;
    }
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        const std::string name = temporaryNameBeside(target);
        const int fd =
            ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            fd_ = FileHandle(fd);
            temporary_ = name;
            error_ = 0;
            return;
        }
        error_ = errno;
        // Only a name already taken is worth another try; any other errno ends the attempts with
        // fd -1.
        if (error_ != EEXIST)
            return;
    }
}

ReplacingFile::~ReplacingFile() {
    if (!committed_)
        discard();
}

bool ReplacingFile::commit() {
    if (fd_.get() < 0)
        return false;
    const bool synced = ::fsync(fd_.get()) == 0;
    if (!synced)
        error_ = errno;
    if (!fd_.close() && synced)
        error_ = errno;
    // The rename is skipped when the flush or the close failed, so the target is not replaced by a
    // file that may be incomplete.
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0)
        error_ = errno;
    if (error_ != 0) {
        discard();
        return false;
    }
    committed_ = true;
    return true;
}

void ReplacingFile::discard() {
    fd_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace platform
