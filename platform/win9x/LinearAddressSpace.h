#pragma once
// The 32-bit linear addresses carried inside the older family's request packets.
//
// A unit that hands memory to a service by address (a transfer buffer, a packet that a register
// points at, a result block) lends that memory here first and puts the returned address into its
// packet. The service turns an address and a length back into bytes only when the whole range
// lies inside one lent region, so a request with a wrong address or length fails instead of
// touching memory nobody lent it.
//
// Threads: any thread may lend, take back and resolve; the regions are kept under a lock.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <span>

namespace platform {

class LinearAddressSpace {
public:
    // The one address space of the process, shared by the units and the services.
    static LinearAddressSpace& instance();

    // Lends a region and returns its address; 0 (never a valid address) when the region is
    // empty or does not fit into the 32-bit space.
    std::uint32_t lend(std::span<std::uint8_t> region);
    // Takes a lent region back; unknown addresses are ignored.
    void takeBack(std::uint32_t address);
    // The bytes [address, address + length) when they lie inside one lent region.
    std::optional<std::span<std::uint8_t>> resolve(std::uint32_t address,
                                                   std::uint64_t length) const;
    std::size_t lentCount() const;

private:
    struct Region {
        std::span<std::uint8_t> bytes;
        std::uint64_t reserved;  // address range kept for the region, a guard gap included
    };
    mutable std::mutex mutex_;
    std::map<std::uint32_t, Region> regions_;
};

// Lends a region for the lifetime of the object.
class LentRegion {
public:
    LentRegion() = default;
    explicit LentRegion(std::span<std::uint8_t> region)
        : address_(LinearAddressSpace::instance().lend(region)) {}
    ~LentRegion() { release(); }
    LentRegion(LentRegion&& other) noexcept : address_(other.address_) { other.address_ = 0; }
    LentRegion& operator=(LentRegion&& other) noexcept {
        if (this != &other) {
            release();
            address_ = other.address_;
            other.address_ = 0;
        }
        return *this;
    }
    LentRegion(const LentRegion&) = delete;
    LentRegion& operator=(const LentRegion&) = delete;

    bool valid() const { return address_ != 0; }
    std::uint32_t address() const { return address_; }

private:
    void release() {
        if (address_ != 0)
            LinearAddressSpace::instance().takeBack(address_);
        address_ = 0;
    }
    std::uint32_t address_ = 0;
};

}  // namespace platform
