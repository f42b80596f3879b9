#pragma once
// What a flush of a file cannot reach on a FUSE volume: the daemon writes the file's data into its
// medium (a device node or an image file) through the system's cache, and a daemon without a flush
// of its own (fusefat) leaves it there when the file is flushed. For such a volume the medium
// itself is flushed too, so that a pass is on the medium when its flush returns.

#include <QString>

#include <functional>
#include <string>

// The extra flush for files below path: a flush of the medium of the FUSE-mounted removable volume
// that holds it (false, with errno, when that fails); empty for any other volume, where the
// file's own flush reaches the medium.
std::function<bool()> VolumeSourceFlushFor(const QString& path);
// The same for a volume whose medium is known already (the removable volume's source): no volume
// list is read.
std::function<bool()> VolumeSourceFlushFor(const QString& path, const std::string& source);
