#include "mac/engine/EraseRefusal.h"

#include "platform/devices/MediumRules.h"
#include "platform/devices/MediumUse.h"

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
    platform::MediumUseQuery query;
    query.roots = roots;
    return platform::deviceInUse(catalogue, number->major, number->minor, query);
}

}  // namespace mac
