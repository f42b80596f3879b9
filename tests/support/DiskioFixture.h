/*
 * Each DiskioTest case gets a fake device namespace and a prompt handler that records every
 * request and answers Ok, both installed for the fixture's lifetime. A case calls start() with a
 * version record, which sets the version and program folder before initialising LDISKIO and then
 * PDISKIO. TearDown finalises both units and resets the version and folder. patternDrive builds
 * drives whose contents show which offset was read.
 */
#pragma once
// Shared set-up of the sector-access tests: a fake device namespace, recorded prompts, both
// units initialised for a chosen version record and finalised after each case.

#include "platform/base/OsVersion.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DeviceNamespace.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/pdiskio.h"

#include <gtest/gtest.h>

#include <vector>

namespace diskio_test {

// Bytes that differ from sector to sector, so that a read from a wrong offset shows.
inline std::uint8_t patternByte(std::uint64_t offset) {
    // The shift by 9 mixes in the sector index at 512-byte sectors, so the same in-sector offset
    // differs between sectors: offset 0 gives 0x5A, offset 512 gives 0x00^0x01^0x5A = 0x5B.
    return static_cast<std::uint8_t>(offset ^ (offset >> 9) ^ (offset >> 17) ^ 0x5A);
}

inline platform::FakeDrive patternDrive(std::uint64_t bytes, std::uint32_t sectorSize,
                                        std::uint32_t mediaType = platform::kMediaFixed) {
    platform::FakeDrive drive;
    drive.data = std::vector<std::uint8_t>(bytes);
    for (std::uint64_t i = 0; i < bytes; ++i)
        drive.data[i] = patternByte(i);
    platform::DiskGeometry g;
    g.mediaType = mediaType;
    g.tracksPerCylinder = 16;
    g.sectorsPerTrack = 63;
    g.bytesPerSector = sectorSize;
    // Truncating division over 16 x 63 = 1008 sectors per cylinder: 1 MiB at 512 bytes is 2048
    // sectors, so 2 cylinders, while data still holds all bytes.
    g.cylinders = static_cast<std::int64_t>(bytes / sectorSize / (16 * 63));
    drive.geometry = g;
    return drive;
}

inline platform::DiskGeometry geometry(std::int64_t cylinders, std::uint32_t heads,
                                       std::uint32_t sectors, std::uint32_t sectorSize,
                                       std::uint32_t mediaType) {
    platform::DiskGeometry g;
    g.cylinders = cylinders;
    g.tracksPerCylinder = heads;
    g.sectorsPerTrack = sectors;
    g.bytesPerSector = sectorSize;
    g.mediaType = mediaType;
    return g;
}

class DiskioTest : public ::testing::Test {
protected:
    // LDISKIO is finalised before PDISKIO, the reverse of start(), then the global version and
    // folder are cleared so the next case begins from defaults.
    void TearDown() override {
        LdiskioFinalize();
        PdiskioFinalize();
        platform::resetOsVersion();
        platform::setProgramFolder("");
    }

    void start(const platform::OsVersionInfo& version) {
        // Version and folder are set before either unit is initialised.
        platform::setOsVersion(version);
        platform::setProgramFolder("/opt/tembrix/");
        LdiskioInitialize();
        PdiskioInitialize();
    }

    // Counts recorded opens matching both name and access; each bool match adds 0 or 1.
    std::size_t opensOf(const std::string& name, platform::OpenAccess access) const {
        std::size_t n = 0;
        for (const auto& open : ns.opens)
            n += open.name == name && open.access == access;
        return n;
    }

    platform::FakeDeviceNamespace ns;
    // Declared after ns, so it is built after and destroyed before the fake it installs.
    platform::ScopedDeviceNamespace scopedNamespace{ns};
    std::vector<platform::PromptRequest> prompts;
    // Answering Ok records every prompt without blocking on a dialog.
    platform::ScopedPromptHandler promptHandler{[this](const platform::PromptRequest& r) {
        prompts.push_back(r);
        return platform::PromptResult::Ok;
    }};
};

}  // namespace diskio_test
