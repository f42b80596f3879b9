/*
 * Holds one OsVersionInfo in a function-local static, starting from and reset to the NT-family
 * record; tests overwrite it and helpers build the older-family records.
 */
#include "platform/base/OsVersion.h"

namespace platform {
namespace {
OsVersionInfo& current() {
    // Built on first use, so osVersion works even during static initialization of other units.
    static OsVersionInfo info = windowsNtVersion();
    return info;
}
}  // namespace

const OsVersionInfo& osVersion() {
    return current();
}
void setOsVersion(const OsVersionInfo& info) {
    current() = info;
}
void resetOsVersion() {
    current() = windowsNtVersion();
}

OsVersionInfo windowsNtVersion() {
    return OsVersionInfo{};
}

OsVersionInfo windows95Version(bool secondRelease) {
    return OsVersionInfo{4, 0, 950, kPlatformWin9x, secondRelease ? " B " : ""};
}

OsVersionInfo windows98Version() {
    return OsVersionInfo{4, 10, 1998, kPlatformWin9x, ""};
}

}  // namespace platform
