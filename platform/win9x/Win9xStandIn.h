#pragma once
// The stand-in for the older family's virtual devices: VWIN32 (DOS IOCTL 440Dh/0860h, INT 25h,
// INT 21h 7305h, BIOS INT 13h functions 00h and 08h), INT2F.VXD (CD-ROM check, 2048-byte sector
// read, volume size) and INT13EXT.VXD (512-byte sector read, extended drive parameters). It
// decodes each request's packet, answers it from platform::deviceNamespace() and writes results
// only into memory lent through platform::LinearAddressSpace. It never writes to a drive.

#include "platform/win9x/Win9xServices.h"

#include <map>
#include <mutex>

namespace platform {

class Win9xStandIn : public Win9xServices {
public:
    VxdHandle openDevice(const std::string& name) override;
    void closeDevice(VxdHandle handle) override;
    bool deleteDevice(const std::string& name) override;
    bool deviceIoControl(VxdHandle handle, std::uint32_t code, std::span<const std::uint8_t> input,
                         std::span<std::uint8_t> output, std::uint32_t& bytesReturned) override;

    std::size_t openCount() const;

    enum class Device { Vwin32, Int2f, Int13Ext };

private:
    mutable std::mutex mutex_;
    std::map<VxdHandle, Device> handles_;
    VxdHandle next_ = 1;
};

}  // namespace platform
