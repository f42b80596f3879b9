#pragma once
// The named data streams of a file on NTFS, through whatever interface its mount offers. ntfs-3g
// gives two: with streams_interface=windows the stream "s" of "/m/f" opens as "/m/f:s" and the
// list of a file's stream names is its extended attribute "ntfs.streams.list"; with its default,
// streams_interface=xattr (also lowntfs-3g's), the stream "s" is the extended attribute "user.s"
// of the file, read and replaced whole (a new value takes new clusters: the old bytes stay on the
// volume, so such a stream cannot be overwritten in place). A mount that offers neither
// (streams_interface=none, the kernel's ntfs3 driver) cannot reach the streams at all: the
// listing says so. Every stream is listed, however many there are.
//
// Threads: any; no shared state.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

struct StreamRecord {
    // What follows the file's path to name the stream: ":" and the stream's name, exactly as
    // the file system gives it.
    QString name;
    std::uint64_t size = 0;
    // The extended attribute that holds the stream ("user.s") where the mount gives streams as
    // attributes; empty where it opens as a file of its own (path + name).
    QByteArray attribute;
};

// The file system name under which a volume's streams are listed (case ignored).
inline constexpr char kNtfsFileSystem[] = "NTFS";

enum class StreamListing {
    Listed,       // the list holds every named stream (none where the volume is not NTFS)
    Unreachable,  // NTFS whose mount lists no streams, or a list that could not be read
};

// Replaces the list with the named streams of the file (the main data is not one of them). Not
// NTFS (case ignored), a link or no regular file: Listed with none.
StreamListing ListAlternateStreams(const QString& path, const QString& fileSystem,
                                   std::vector<StreamRecord>& list);

// As ListAlternateStreams; returns how many streams there are, 0 also when they cannot be listed.
std::size_t EnumAlternateStreams(const QString& path, const QString& fileSystem,
                                 std::vector<StreamRecord>& list);
