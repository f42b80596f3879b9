#pragma once
// Removing work folders: the copies of one session, and the folders earlier sessions left.
//
// Clean-up never follows a symbolic link and never deletes outside the work folder: the folder
// is opened without following a link, every name is removed relative to that open folder
// (unlinkat), only regular files go, and a name with a separator is never used.

#include <QString>
#include <QStringList>
#include <functional>

// Deletes the regular files named in names directly inside folder (a name that is missing, is
// not a regular file or holds a separator is left alone), then removes folder itself. folder
// must be a real folder of this user, not a symbolic link. True when the folder is gone; error
// then tells why not.
bool RemoveWorkFolder(const QString& folder, const QStringList& names, QString* error = nullptr);

// Deletes every regular file directly inside folder (subfolders, links and other entries stay)
// and then tries to remove the folder; a folder a live session has marked in use is left
// alone (false). onDelete is told each path before it goes. True when
// the folder is gone.
bool DeleteFilesInFolder(const QString& folder,
                         const std::function<void(const QString&)>& onDelete = {});

// The folders stem + n (n = 0 ... 9999) directly inside base that are real folders of this user
// (no symbolic links) and not marked in use by a live session, in the order of n. Each ends without
// a separator.
QStringList OldWorkFolders(const QString& base, const QString& stem);
