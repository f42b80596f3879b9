/*
 * Keeps an installed test namespace in one function-local pointer; deviceNamespace falls back to
 * the system's while it is null, and setDeviceNamespace swaps it.
 */
#include "platform/devices/DeviceNamespace.h"

namespace platform {
namespace {
DeviceNamespace*& installed() {
    static DeviceNamespace* ns = nullptr;
    return ns;
}
}  // namespace

DeviceNamespace& deviceNamespace() {
    DeviceNamespace* ns = installed();
    return ns != nullptr ? *ns : systemDeviceNamespace();
}

DeviceNamespace* setDeviceNamespace(DeviceNamespace* ns) {
    DeviceNamespace* previous = installed();
    installed() = ns;
    return previous;
}

}  // namespace platform
