#pragma once
// The work folder of a recovery session and the questions of where a medium lives.
//
// Found files are copied into the work folder before the user saves them, so the folder must
// never be in a place other users can reach or redirect: it lies in the user's own cache folder
// ("<cache>/tembrix/", created owner-only) or in a folder the user chose, and the session makes
// it itself: its name is chosen by creating it (a name that exists, whoever made it, is
// skipped), with owner-only rights, and it is marked in use (an exclusive lock on the folder,
// held while the session lives) so that the clean-up of earlier sessions' folders, in this or
// another process, leaves it alone.
//
// Whether a folder lies on a device is the medium check of MediumIdentity.h: its file system is
// the device, a partition of it, or is built on it (device mapper, md, a loop device over the
// device's image file, a FUSE mount served from it).

#include "platform/base/FileIo.h"

#include <QString>
#include <memory>

class TDevice;
namespace platform {
struct DriveTarget;
}

// The stem of the work folders, followed by a number.
inline constexpr const char* kWorkFolderStem = "TXTMP";

// The path of the per-user folder that holds the work folders, ending in '/', whether or not
// it exists or can be used; empty when the system names no cache folder.
QString WorkFolderBasePath();

// WorkFolderBasePath(), created owner-only when missing. Empty when it cannot be made or is not
// a plain folder of this user (a symbolic link, a folder of another user); error then tells why.
QString WorkFolderBase(QString* error = nullptr);

// The first free work folder name in WorkFolderBase(), ending in '/'; not created, only the
// name the session expects to get. Empty when there is no base.
QString DefaultWorkFolder();

// A work folder this process made, marked in use while the object lives. The folder itself
// stays when the object goes; removing it is the clean-up's task.
class TWorkFolder {
public:
    // Makes base + kWorkFolderStem + n (owner-only) for the first n from 0 to 9999 whose name
    // is free when it is made, and marks it in use. Null when none can be made; error then
    // names the cause.
    static std::unique_ptr<TWorkFolder> Create(const QString& base, QString* error = nullptr);
    ~TWorkFolder();
    TWorkFolder(const TWorkFolder&) = delete;
    TWorkFolder& operator=(const TWorkFolder&) = delete;

    // The folder, ending in '/'.
    const QString& path() const { return path_; }

private:
    TWorkFolder(QString path, platform::FileHandle fd)
        : path_(std::move(path)), fd_(std::move(fd)) {}
    QString path_;
    // Open for the life of the object: it holds the folder's in-use mark.
    platform::FileHandle fd_;
};

// Takes the in-use mark of the open folder fd without waiting; false when a live session holds
// it (errno EWOULDBLOCK) or the file system cannot lock folders (another errno). The mark goes
// with the descriptor.
bool MarkFolderInUse(int fd);

// True when folder (or, while it does not exist yet, its nearest existing parent) lies on the
// drive target.
bool FolderLiesOnTarget(const QString& folder, const platform::DriveTarget& target);

// The same for a device of the device list, the image entry with its open image included.
bool FolderLiesOnDevice(const QString& folder, const TDevice& device);

// True when writing to path would write onto the device itself: path is its node (or another
// node of the same disk), the file the device reads (an image file behind a drive, or the file
// open through the image entry), or a file on a file system built on the device.
bool PathIsDeviceSource(const QString& path, const TDevice& device);
