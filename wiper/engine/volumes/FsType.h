#pragma once
// The file-system type of the volume a wipe runs on. The engine chooses its metadata clean-up by
// it: NTFS gets the free-MFT-record scrub and a volume check, every other type the FAT
// directory-entry scrub.

#include <QString>

enum class FsType { Unknown = 0, Fat = 1, Fat12 = 2, Fat16 = 3, Fat32 = 4, Ntfs = 5 };

// The type a file-system name stands for ("NTFS", "FAT", "FAT32", case ignored); FAT of undecided
// size for "FAT", Unknown for every other name.
FsType FsTypeOfName(const QString& fileSystemName);

// True for FAT of any size.
inline bool IsFatType(FsType type) {
    return type == FsType::Fat || type == FsType::Fat12 || type == FsType::Fat16 ||
           type == FsType::Fat32;
}
