/*
 * Wraps a register block in a device request, replacing the caller's registers only when both the
 * request and the returned block check out.
 */
#include "platform/win9x/VxdDevice.h"

#include <array>

namespace platform {

bool VxdDevice::callRegisters(std::uint32_t code, Win9xRegisters& registers) {
    const auto input = registers.toBytes();
    std::array<std::uint8_t, Win9xRegisters::kSize> output = input;
    if (!control(code, input, output))
        return false;
    auto returned = Win9xRegisters::fromBytes(output);
    if (!returned)
        return false;
    registers = *returned;
    return true;
}

}  // namespace platform
