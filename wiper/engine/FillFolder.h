#pragma once
// The folder the free-space fill writes into ("WipeSpace" at the root of the volume), its group
// folders and its fill files, made, written and removed only through descriptors: the folder is
// made under the descriptor of the root and opened at once without following a link, each group
// folder and fill file is made under the descriptor of the folder that holds it, and each is
// checked (fstat) to lie on the volume's own device. A fill file or folder is removed only while
// its name still leads to what was made there (device and inode), by unlinkat relative to the
// descriptor of the folder that holds it. A name that leads elsewhere by then (a link or another
// folder put in its place, another volume mounted on it) is left alone and named: nothing outside
// the volume is written or removed, whatever happens to the paths meanwhile.
//
// The descriptors are let go of before the volume is locked (a held folder would keep it busy);
// what was made stays known, and after the volume was mounted again its empty folders are removed
// by name, each reached from the root through folders of the volume now mounted there, no link
// followed and no other mount entered.
//
// Threads: the one worker of the fill.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <sys/types.h>

#include "platform/base/FileIo.h"

class FillFolder {
public:
    // The fill folder name at the root (the mount point) of the volume on device.
    FillFolder(const QString& root, const QString& name, dev_t device);

    // Opens the root and makes the fill folder under it anew; false with the system's error
    // number when it cannot, or (0) when what it made is not a folder of the volume (then what
    // is there is left alone). A refused folder whose entry the file system still left is
    // removed; leftover names it when that fails.
    bool Make(int& error, QString& leftover);
    bool Made() const { return m_made; }
    // The path of the fill folder, for the words.
    QString Path() const;

    // Makes group folder number group in the fill folder and makes it the current one; false
    // with the system's error number (0: what was made is not a folder of the volume).
    bool MakeGroup(int group, int& error);
    // The path of the current group folder.
    QString GroupPath() const;
    // A new fill file named name in the current group folder, open for writing; -1 with the
    // system's error number (0: what was made is not a regular file of the volume, and it is
    // left alone).
    platform::FileHandle CreateFile(const QString& name, int& error);
    // The path of a fill file made, by its number in the order made.
    QString FilePath(std::size_t file) const;
    std::size_t FileCount() const { return m_files.size(); }

    // Puts everything written on the volume on its medium (syncfs through the fill folder);
    // false with the system's error number.
    bool SyncVolume(int& error) const;

    // Deletes the fill files, each while its name still leads to it; told(file number) after
    // each. The words for those left (one line each), empty when all are gone.
    QStringList RemoveFiles(const std::function<void(std::size_t)>& told = {});
    // Whether the fill folder and its group folders still stand where they were made; else the
    // words for the first that does not.
    std::optional<QString> Displaced() const;
    // Removes the (emptied) group folders and the fill folder through the descriptors, each
    // while its name still leads to it. The words for what stays, empty when all are gone.
    QStringList RemoveFolders();
    // Lets go of every descriptor; what was made stays known.
    void Close();
    // After the volume was mounted again at the root: removes the group folders and the fill
    // folder made by name, when they are empty folders of the volume mounted at the root now and
    // that volume is the one the fill was made on: the same device, or (a FUSE volume mounted
    // again gets a new device number) one onVolumesMedium(its device) tells takes its bytes from
    // the wiped volume's medium. The words for what stays.
    QStringList RemoveFoldersByName(const std::function<bool(dev_t)>& onVolumesMedium);

private:
    struct Entry {
        QByteArray name;
        ino_t inode = 0;
        int group = 0;  // for a fill file: the index of its group folder in m_groups
    };
    // The folder name under parent, opened without following a link; -1 unless it is a folder
    // of the volume with the inode (0: any).
    platform::FileHandle OpenFolder(int parent, const QByteArray& name, ino_t inode) const;
    // Whether the name in parent still leads to the entry of the volume with the inode.
    bool Leads(int parent, const QByteArray& name, ino_t inode) const;
    // After mkdirat refused the name with error: removes the empty folder the file system may
    // have left; the words when it stays.
    QString RemoveRefused(int parent, const QByteArray& name, int error, const QString& path) const;
    QString Text(const QByteArray& name) const;

    QString m_root;
    QByteArray m_name;
    dev_t m_device;
    bool m_made = false;
    platform::FileHandle m_rootFd;
    platform::FileHandle m_folderFd;
    ino_t m_folderInode = 0;
    std::vector<Entry> m_groups;
    platform::FileHandle m_groupFd;  // the current group folder
    std::vector<Entry> m_files;
};
