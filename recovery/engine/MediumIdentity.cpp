#include "recovery/engine/MediumIdentity.h"

#include "platform/devices/DeviceNamespace.h"
#include "platform/devices/LinuxDeviceNamespace.h"
#include "recovery/engine/devices.h"

std::optional<TMediumIdentity> MediumIdentityOf(const TDevice& device) {
    if (device.accessKind == TAccessKind::ImageFile)
        return MediumIdentityOfDescriptor(device.driveNumber);
    // Drive letters and physical drives: the node or image file the system's map names.
    auto* system = dynamic_cast<platform::LinuxDeviceNamespace*>(&platform::deviceNamespace());
    if (system == nullptr)
        return std::nullopt;
    if (device.accessKind == TAccessKind::DriveLetter &&
        (device.driveNumber < 1 || device.driveNumber > 26))
        return std::nullopt;
    const platform::DriveTarget* target =
        device.accessKind == TAccessKind::DriveLetter
            ? system->map().letter(static_cast<char>('A' + device.driveNumber - 1))
            : system->map().physical(device.driveNumber);
    if (target == nullptr)
        return std::nullopt;
    TMediumIdentity id;
    if (target->imageFile) {
        id.fileDevice = static_cast<dev_t>(target->fileDevice);
        id.inode = static_cast<ino_t>(target->inode);
    } else {
        id.blockDevice = true;
        id.rdev = static_cast<dev_t>(target->rdev);
    }
    return id;
}
