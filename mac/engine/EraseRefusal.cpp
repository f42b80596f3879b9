#include "mac/engine/EraseRefusal.h"

#include "platform/devices/MediumRules.h"

namespace mac {

std::string eraseRefusal(const GStorageDevice& device, const platform::CatalogueRoots& roots) {
    const auto& number = device.deviceNumber();
    if (!number)
        return device.filePath() + " was not found by the device list";
    const std::vector<platform::BlockDevice> catalogue = platform::scanBlockDevices(roots);
    std::string refusal = platform::accessRefusal(catalogue, number->major, number->minor,
                                                  platform::AccessMode::Write);
    if (!refusal.empty())
        return refusal;
    const platform::BlockDevice* found =
        platform::findDevice(catalogue, number->major, number->minor);
    if (found != nullptr && !found->backingFile.empty()) {
        const std::string mountPoint = platform::mountPointOfFile(found->backingFile, roots);
        if (!mountPoint.empty())
            return found->node + " is in use: its image file " + found->backingFile +
                   " is mounted on " + mountPoint;
    }
    return {};
}

}  // namespace mac
