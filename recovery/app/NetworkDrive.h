#pragma once
// Whether a path lies on a file system that another machine serves.

#include <QString>

// True when the file system holding path is a network file system (NFS, SMB/CIFS, SSHFS and
// the like), judged by the type the mount table gives it and by its magic number. Its free
// space as the client sees it says little about what the server will take.
bool IsNetworkDrive(const QString& path);
