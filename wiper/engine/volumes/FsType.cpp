/*
 * Compares the upper-cased name, so "fat32" gives Fat32; Fat12 and Fat16 never come from here, and
 * "ext4" or an empty name gives Unknown.
 */
#include "wiper/engine/volumes/FsType.h"

FsType FsTypeOfName(const QString& fileSystemName) {
    const QString name = fileSystemName.toUpper();
    if (name == QLatin1String("NTFS"))
        return FsType::Ntfs;
    if (name == QLatin1String("FAT32"))
        return FsType::Fat32;
    if (name == QLatin1String("FAT"))
        return FsType::Fat;
    return FsType::Unknown;
}
