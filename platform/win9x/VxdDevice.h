#pragma once

#include "platform/win9x/Win9xServices.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform {

// One open virtual device, closed through the services that opened it.
class VxdDevice {
public:
    VxdDevice() = default;
    VxdDevice(Win9xServices& services, const std::string& name)
        : services_(&services), handle_(services.openDevice(name)) {}
    ~VxdDevice() { close(); }
    VxdDevice(VxdDevice&& other) noexcept : services_(other.services_), handle_(other.handle_) {
        other.handle_ = kNoVxdHandle;
    }
    VxdDevice& operator=(VxdDevice&& other) noexcept {
        if (this != &other) {
            close();
            services_ = other.services_;
            handle_ = other.handle_;
            other.handle_ = kNoVxdHandle;
        }
        return *this;
    }
    VxdDevice(const VxdDevice&) = delete;
    VxdDevice& operator=(const VxdDevice&) = delete;

    bool isOpen() const { return handle_ != kNoVxdHandle; }
    VxdHandle handle() const { return handle_; }
    Win9xServices* services() const { return services_; }
    // Forgets the handle without closing it (the device was unloaded as a whole).
    void forget() { handle_ = kNoVxdHandle; }
    void close() {
        if (isOpen() && services_ != nullptr)
            services_->closeDevice(handle_);
        handle_ = kNoVxdHandle;
    }
    bool control(std::uint32_t code, std::span<const std::uint8_t> input,
                 std::span<std::uint8_t> output) {
        if (!isOpen())
            return false;
        std::uint32_t returned = 0;
        return services_->deviceIoControl(handle_, code, input, output, returned);
    }
    // Runs one VWIN32 service on a register block; the block is updated with the registers the
    // service returned. False when the request itself failed (the carry flag is the caller's).
    bool callRegisters(std::uint32_t code, Win9xRegisters& registers);

private:
    Win9xServices* services_ = nullptr;
    VxdHandle handle_ = kNoVxdHandle;
};

}  // namespace platform
