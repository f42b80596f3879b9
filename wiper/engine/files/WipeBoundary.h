#pragma once
// What a file wipe may touch. A wipe stays on the volume of its first path: an item on another
// device, and a mount point inside the selection (another volume, or a folder bind-mounted there,
// even of the same volume), is left alone: not entered, not renamed, not removed. A file with a
// name outside the selection (a hard link) is kept too: overwriting it would empty that other
// name. The size scan counts the names the selection holds of every file with more than one link;
// a file whose names are all inside may be wiped. ntfs-3g counts a file's DOS (8.3) name as a
// link of its own: it is not one.
//
// Threads: filled by the size scan on the GUI thread, then only read (by the file worker).

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include <sys/types.h>

// An entry as the walk sees it, never through a link, never triggering an automount.
struct WipeItem {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t links = 0;
    mode_t mode = 0;
    std::uint64_t size = 0;
    // The root of a mount (of another volume, or a bind mount).
    bool mountRoot = false;
};

// The entry named by path, or name in the open folder dirfd; nothing when it cannot be looked up.
std::optional<WipeItem> LookUpWipeItem(const QString& path);
std::optional<WipeItem> LookUpWipeItem(int dirfd, const char* name);

class WipeBoundary {
public:
    // No volume known and no names counted: only mount points are refused.
    WipeBoundary() = default;
    // The volume of the folder that holds the first path of the selection; names are counted.
    explicit WipeBoundary(const QString& firstPath);

    // Before the scan: an item of the selection as it was chosen.
    void NoteChosen(const QString& path, const WipeItem& item);
    // The device and inode of the item chosen at path; nothing when none was noted there.
    std::optional<std::pair<dev_t, ino_t>> Chosen(const QString& path) const;
    // The size scan: one name of the selection (files with more than one link are kept in mind).
    void CountName(const QString& path, const WipeItem& item);
    // Why the item must be left alone, as the user reads it (the path named); empty when it may
    // be wiped. parentDevice: the device of the folder it was found in (for an item of the
    // selection itself, none: the volume of the first path counts).
    QString Refusal(const QString& path, const WipeItem& item,
                    std::optional<dev_t> parentDevice = std::nullopt) const;
    // True when the item is a mount point or lies on another device: the walk does not enter it.
    bool OutsideVolume(const WipeItem& item, std::optional<dev_t> parentDevice) const;

private:
    struct Names {
        std::set<QString> paths;
        bool dosName = false;
    };
    std::optional<dev_t> m_device;
    bool m_bCountNames = false;
    std::map<std::pair<dev_t, ino_t>, Names> m_names;
    std::map<QString, std::pair<dev_t, ino_t>> m_chosen;
};
