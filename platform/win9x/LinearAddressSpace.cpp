/*
 * Hands out 32-bit addresses for lent byte ranges and maps them back, through one process-wide map
 * from start address to region kept under a mutex. Lending takes the first gap, scanning upward
 * from the lowest address, that fits the rounded size plus a guard granule.
 */
#include "platform/win9x/LinearAddressSpace.h"

namespace platform {
namespace {
// Regions start on 64 KiB boundaries and keep a 64 KiB unused gap behind them, so that an
// address just past one region never resolves into the next.
constexpr std::uint64_t kGranule = 0x10000;
constexpr std::uint64_t kFirstAddress = 0x00400000;
constexpr std::uint64_t kEndAddress = 0xFFFF0000;

std::uint64_t roundUp(std::uint64_t value) {
    return (value + kGranule - 1) / kGranule * kGranule;
}
}  // namespace

LinearAddressSpace& LinearAddressSpace::instance() {
    static LinearAddressSpace space;
    return space;
}

std::uint32_t LinearAddressSpace::lend(std::span<std::uint8_t> region) {
    if (region.empty() || region.data() == nullptr || region.size() > kEndAddress)
        return 0;
    // 100 bytes round up to 0x10000, plus the gap: 0x20000 reserved, so a first loan at 0x400000
    // puts the next one at 0x420000.
    const std::uint64_t needed = roundUp(region.size()) + kGranule;
    std::lock_guard lock(mutex_);
    std::uint64_t start = kFirstAddress;
    for (const auto& [base, existing] : regions_) {
        // Regions are visited by ascending address; starts stay granule-aligned, since every
        // reservation is a multiple of the granule.
        if (start + needed <= base)
            break;
        start = base + existing.reserved;
    }
    if (start + needed > kEndAddress)
        return 0;
    // Never 0, since start is at least kFirstAddress.
    const auto address = static_cast<std::uint32_t>(start);
    regions_[address] = Region{region, needed};
    return address;
}

void LinearAddressSpace::takeBack(std::uint32_t address) {
    std::lock_guard lock(mutex_);
    regions_.erase(address);
}

std::optional<std::span<std::uint8_t>> LinearAddressSpace::resolve(std::uint32_t address,
                                                                   std::uint64_t length) const {
    std::lock_guard lock(mutex_);
    auto it = regions_.upper_bound(address);
    if (it == regions_.begin())
        return std::nullopt;
    // it now names the region with the highest start not above address.
    --it;
    const std::uint64_t offset = address - it->first;
    const std::uint64_t size = it->second.bytes.size();
    // Written as a subtraction so that offset + length cannot wrap. For a 100-byte region, offset
    // 96 allows a length of up to 4; an address in the guard gap fails.
    if (offset > size || length > size - offset)
        return std::nullopt;
    return it->second.bytes.subspan(static_cast<std::size_t>(offset),
                                    static_cast<std::size_t>(length));
}

std::size_t LinearAddressSpace::lentCount() const {
    std::lock_guard lock(mutex_);
    return regions_.size();
}

}  // namespace platform
