#pragma once
// The operating-system version record the units consult to choose their platform family.
// On Linux the record says "NT family"; tests install another record to take the branches of
// the older family, whose services are answered by the stand-ins in this folder.
//
// Threads: any thread may read the record; only tests change it (setOsVersion,
// resetOsVersion), while no other thread runs.

#include <cstdint>
#include <string>

namespace platform {

enum : std::uint32_t { kPlatformWin32s = 0, kPlatformWin9x = 1, kPlatformNT = 2 };

struct OsVersionInfo {
    std::uint32_t majorVersion = 5;
    std::uint32_t minorVersion = 1;
    std::uint32_t buildNumber = 2600;
    std::uint32_t platformId = kPlatformNT;
    std::string servicePack;  // the service-pack text ("B" for the second release of 4.0)
};

// The record in force. Read by unit initialisation; changed only by tests.
const OsVersionInfo& osVersion();
void setOsVersion(const OsVersionInfo& info);
void resetOsVersion();

// Convenience records for tests.
OsVersionInfo windowsNtVersion();
OsVersionInfo windows95Version(bool secondRelease);  // 4.0, service pack "" or " B "
OsVersionInfo windows98Version();                    // 4.10

}  // namespace platform
