#include "wiper/engine/files/EntryFate.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

// The name under which the folder now holds the entry; nothing when it holds it under none.
// Every name is looked up itself: the inode numbers a listing gives need not be the file's own
// on a FUSE file system.
std::optional<QByteArray> nameHolding(const WalkFolder& folder, EntryId id) {
    const int fd = ::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::optional<QByteArray> found;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (folder.Holds(name, id)) {
            found = name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

}  // namespace

EntryFate FateOf(const WalkFolder& folder, const QByteArray& name, EntryId id, nlink_t links,
                 int fd) {
    // Still at its name: the entry there tells its links too.
    struct stat info {};
    if (::fstatat(folder.fd(), name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        EntryId{info.st_dev, info.st_ino} == id)
        return {info.st_nlink > links ? EntryFate::Kind::NameAdded : EntryFate::Kind::AtItsName,
                {}};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_nlink == 0)
        return {EntryFate::Kind::Removed, {}};
    if (std::optional<QByteArray> now = nameHolding(folder, id))
        return {EntryFate::Kind::Renamed, std::move(*now)};
    return {EntryFate::Kind::MovedAway, {}};
}
