#include "platform/RawDevice.h"

namespace platform {
namespace {
// Placeholder until the catalogue-backed namespace exists: names nothing.
class EmptyNamespace : public DeviceNamespace {
public:
    std::unique_ptr<RawHandle> open(const std::string&, OpenAccess) override { return nullptr; }
    DriveType driveType(const std::string&) override { return DriveType::NoRootDir; }
};
}  // namespace

DeviceNamespace& systemDeviceNamespace() {
    static EmptyNamespace ns;
    return ns;
}

}  // namespace platform
