/*
 * Keeps the process-wide Win9xServices pointer that win9xServices() hands out, falling back to
 * standInWin9xServices() while none is installed, and packs the VWIN32 register block to and from
 * its 28 little-endian bytes.
 */
#include "platform/win9x/Win9xServices.h"

#include "platform/base/ByteOrder.h"

namespace platform {
namespace {
// A function-local static, so the pointer is null before any caller reaches it, whatever the order
// of static initialisation.
Win9xServices*& installed() {
    static Win9xServices* services = nullptr;
    return services;
}
}  // namespace

std::array<std::uint8_t, Win9xRegisters::kSize> Win9xRegisters::toBytes() const {
    std::array<std::uint8_t, kSize> bytes{};
    // Value i goes to offset 4·i, so eax lands at 12 and flags at 24, the same offsets fromBytes
    // reads.
    const std::uint32_t values[] = {ebx, edx, ecx, eax, edi, esi, flags};
    for (std::size_t i = 0; i < std::size(values); ++i)
        putLe32(bytes, i * 4, values[i]);
    return bytes;
}

std::optional<Win9xRegisters> Win9xRegisters::fromBytes(std::span<const std::uint8_t> bytes) {
    LeReader in(bytes);
    if (!in.has(0, kSize))
        return std::nullopt;
    Win9xRegisters r;
    r.ebx = *in.u32(0);
    r.edx = *in.u32(4);
    r.ecx = *in.u32(8);
    r.eax = *in.u32(12);
    r.edi = *in.u32(16);
    r.esi = *in.u32(20);
    r.flags = *in.u32(24);
    return r;
}

Win9xServices& win9xServices() {
    Win9xServices* services = installed();
    return services != nullptr ? *services : standInWin9xServices();
}

Win9xServices* setWin9xServices(Win9xServices* services) {
    Win9xServices* previous = installed();
    installed() = services;
    return previous;
}

}  // namespace platform
