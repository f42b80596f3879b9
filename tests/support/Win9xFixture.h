#pragma once
// The older family's units in front of the recording fake of the services: each test answers
// the requests of VWIN32, INT2F.VXD and INT13EXT.VXD with small functions.

#include "platform/testing/RecordingWin9xServices.h"
#include "platform/win9x/LinearAddressSpace.h"
#include "platform/win9x/Win9xServices.h"
#include "support/DiskioFixture.h"

#include <QString>
#include <algorithm>
#include <functional>

namespace diskio_test {

inline bool deviceIs(const platform::Win9xCall& call, const char* part) {
    return QString::fromStdString(call.device).contains(QLatin1String(part), Qt::CaseInsensitive);
}

// Lent memory as the service sees it; fails the test when the range is not lent.
inline std::span<std::uint8_t> lent(std::uint32_t address, std::size_t length) {
    auto bytes = platform::LinearAddressSpace::instance().resolve(address, length);
    EXPECT_TRUE(bytes.has_value()) << std::hex << address << " +" << std::dec << length;
    return bytes.value_or(std::span<std::uint8_t>{});
}

class Win9xTest : public DiskioTest {
protected:
    // VWIN32: edits the registers and says whether the service succeeded (carry clear).
    std::function<bool(std::uint32_t code, platform::Win9xRegisters&)> vwin32;
    // INT2F.VXD and INT13EXT.VXD: the request's result.
    std::function<bool(const platform::Win9xCall&, std::span<std::uint8_t> output)> int2f;
    std::function<bool(const platform::Win9xCall&, std::span<std::uint8_t> output)> int13ext;

    void SetUp() override {
        services.setResponder([this](const platform::Win9xCall& call, std::span<std::uint8_t> out,
                                     std::uint32_t& returned) -> std::optional<bool> {
            if (deviceIs(call, "vwin32")) {
                auto r = platform::Win9xRegisters::fromBytes(call.input);
                if (!vwin32 || !r || out.size() < platform::Win9xRegisters::kSize)
                    return false;
                const bool ok = vwin32(call.code, *r);
                r->flags = ok ? r->flags & ~1u : r->flags | 1u;
                const auto bytes = r->toBytes();
                std::copy(bytes.begin(), bytes.end(), out.begin());
                returned = platform::Win9xRegisters::kSize;
                return true;
            }
            if (deviceIs(call, "INT2F"))
                return int2f ? int2f(call, out) : false;
            if (deviceIs(call, "INT13EXT"))
                return int13ext ? int13ext(call, out) : false;
            return false;
        });
    }

    void restart(const platform::OsVersionInfo& version) {
        LdiskioFinalize();
        PdiskioFinalize();
        start(version);
    }

    platform::RecordingWin9xServices services;
    platform::ScopedWin9xServices scopedServices{services};
};

}  // namespace diskio_test
