// Feeds arbitrary bytes to the FAT consistency check and the FAT scrubber as the image of a held
// volume: the boot sector, the FAT, every chain and every directory come from the input. The
// check writes nothing, the scrub ends (no loop runs for ever), and nothing is written outside the
// directory areas: never the boot sector or a FAT.

#include "tests/wiper/engine/FatTestSupport.h"
#include "wiper/engine/fat/FatConsistency.h"
#include "wiper/engine/fat/FatDirectory.h"
#include "wiper/engine/fat/FatEntryScrub.h"
#include "wiper/engine/fat/FatShortPaths.h"
#include "wiper/engine/fat/FatVolume.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace {

// The image in memory; a write into the boot sector or a FAT stops the run.
class FuzzDevice : public fattest::MemoryFatDevice {
public:
    FuzzDevice(const std::uint8_t* data, std::size_t size)
        : MemoryFatDevice(std::vector<std::uint8_t>(data, data + size)) {}
    bool Write(std::uint64_t offset, std::span<const std::uint8_t> in) override {
        if (offset < firstWritable)
            __builtin_trap();
        return MemoryFatDevice::Write(offset, in);
    }

    std::uint64_t firstWritable = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzDevice device(data, size);
    FatInconsistency(device);
    if (!device.writes.empty())
        __builtin_trap();
    FatVolume volume(device);
    if (!volume.Prepare())
        return 0;
    const bool fat32 = volume.Type() == FsType::Fat32;
    // The boot sector and the FATs end where the fixed root (FAT12/16) or the data area begins.
    device.firstWritable = std::uint64_t{fat32 ? volume.FirstDataSector() : volume.RootStart()} *
                           volume.BytesPerSector();
    FatShortPaths paths(volume);
    QByteArray shortPath;
    paths.Resolve({QStringLiteral("DCIM"), QStringLiteral("100ABCDE")}, shortPath);
    FatScrubRequest request;
    request.target = "\\";
    request.folders = {"\\", "\\DCIM\\", "\\DCIM\\100ABCDE\\"};
    request.deleted = {"\\DCIM\\100ABCDE\\IMG_0001.JPG", "\\DCIM\\100ABCDE"};
    fatscrub::ScrubVolume(volume, request);
    request.wipeAll = true;
    fatscrub::ScrubVolume(volume, request);
    return 0;
}
