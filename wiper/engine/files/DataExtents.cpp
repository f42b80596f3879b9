/*
 * Asks the file system for the data stretches of an open file with lseek's SEEK_DATA and
 * SEEK_HOLE, and falls back to one stretch over the whole size. It then runs a wipe method over
 * each stretch through ExtentWipeFile.
 */
#include "wiper/engine/files/DataExtents.h"

#include <cerrno>
#include <limits>

#include <unistd.h>

namespace {

std::vector<DataExtent> whole(std::uint64_t size) {
    if (size == 0)
        return {};
    return {DataExtent{0, size}};
}

}  // namespace

std::vector<DataExtent> DataExtentsOf(int fd, std::uint64_t size) {
    // A size that off_t cannot hold cannot be asked about, so it is taken whole.
    if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return whole(size);
    std::vector<DataExtent> extents;
    const auto end = static_cast<off_t>(size);
    off_t at = 0;
    while (at < end) {
        const off_t data = ::lseek(fd, at, SEEK_DATA);
        if (data < 0) {
            // Nothing but a hole from here on; any other answer: holes cannot be told.
            if (errno == ENXIO)
                break;
            return whole(size);
        }
        if (data < at)
            return whole(size);
        if (data >= end)
            break;
        const off_t hole = ::lseek(fd, data, SEEK_HOLE);
        if (hole <= data)
            return whole(size);
        // Clamped to size: with size 10000, data from 0 to 4096 and again from 8192 onward gives
        // {0, 4096} and {8192, 1808}.
        const off_t stop = hole < end ? hole : end;
        extents.push_back(
            DataExtent{static_cast<std::uint64_t>(data), static_cast<std::uint64_t>(stop - data)});
        at = stop;
    }
    return extents;
}

PassResult WipeDataExtents(CWipeMethod& method, WipeFile& file,
                           const std::vector<DataExtent>& extents, const QString& label,
                           const PassContext& context) {
    for (const DataExtent& extent : extents) {
        ExtentWipeFile stretch(file, extent.offset);
        // Position 0 of the stretch is the extent's offset in the file.
        if (!stretch.seek(0))
            return PassResult::failed(QStringLiteral("%1: %2").arg(label, file.lastError()));
        PassResult result = method.Wipe(stretch, extent.length, label, context);
        if (!result.done())
            return result;
    }
    return PassResult{};
}
