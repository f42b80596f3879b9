#pragma once
// The work folder of a recovery session and the questions of where a medium lives.
//
// Found files are copied into the work folder before the user saves them, so the folder must
// never be in a place other users can reach or redirect: it lies in the user's own cache folder
// ("<cache>/tembrix/", created owner-only), and is created fresh with owner-only rights.
//
// A folder "lies on" a device when its file system is the device, a partition of it, or is built
// on it (device mapper, md, or a loop device over the device's image file). An image file
// chosen through the image entry is read in place: the file system that holds it is not the
// medium.

#include <QString>
#include <cstdint>

class TDevice;
namespace platform {
struct DriveTarget;
}

// The stem of the work folders, followed by a number.
inline constexpr const char* kWorkFolderStem = "TXTMP";

// The per-user folder that holds the work folders, ending in '/'; created owner-only when
// missing. Empty when it cannot be made or is not a plain folder of this user.
QString WorkFolderBase();

// The first free work folder name in WorkFolderBase(), ending in '/'; not created. Empty when
// there is no base.
QString DefaultWorkFolder();

// Creates the work folder with owner-only rights (0700). Fails when anything (a folder, a file,
// a symbolic link) already has that name, so the folder is always fresh and ours.
bool CreateWorkFolder(const QString& path, QString* error = nullptr);

// True when folder (or, while it does not exist yet, its nearest existing parent) lies on the
// drive target.
bool FolderLiesOnTarget(const QString& folder, const platform::DriveTarget& target);

// The same for a device of the device list; the image entry holds no folder.
bool FolderLiesOnDevice(const QString& folder, const TDevice& device);

// True when writing to path would write onto the device itself: path is its node (or another
// node of the same disk) or the file the device reads (an image file behind a drive, or the
// file open through the image entry).
bool PathIsDeviceSource(const QString& path, const TDevice& device);
