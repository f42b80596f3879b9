#pragma once
// The named data streams of a file on NTFS. On Linux these are reachable where the volume is
// mounted by ntfs-3g with streams_interface=windows: the stream "s" of "/m/f" opens as "/m/f:s",
// and the list of a file's stream names is its extended attribute "ntfs.streams.list" (one name
// per line). Every stream is listed, however many there are.
//
// Threads: any; no shared state.

#include <QString>
#include <cstdint>
#include <vector>

struct StreamRecord {
    // What follows the file's path to name the stream: ":" and the stream's name, exactly as
    // the file system gives it.
    QString name;
    std::uint64_t size = 0;
};

// The file system name under which a volume's streams are listed (case ignored).
inline constexpr char kNtfsFileSystem[] = "NTFS";

// Replaces the list with the named streams of the file (the main data is not one of them) and
// returns how many there are. 0 when the file system is not NTFS (case ignored), the path is a
// link or no regular file, or the streams cannot be listed.
std::size_t EnumAlternateStreams(const QString& path, const QString& fileSystem,
                                 std::vector<StreamRecord>& list);
