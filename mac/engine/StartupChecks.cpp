/*
 * Startup checks: the safe-mode switch, a memory log line from sysconf, and the parsing of a
 * packed system version. SystemVersionValue answers nothing, so CheckSystemVersion then returns an
 * empty check that is not too old.
 */
#include "mac/engine/StartupChecks.h"

#include <unistd.h>
#include <cstring>

bool IsSafeModeArguments(int argc, const char* const* argv) {
    // argv is checked for null before it is indexed, and "-safe" followed by any further argument
    // is not safe mode.
    return argc == 2 && argv != nullptr && argv[1] != nullptr && std::strcmp(argv[1], "-safe") == 0;
}

QString RealMemoryLine(std::uint64_t bytes) {
    // The shift rounds down to whole KB: 1536 bytes gives 1 KB.
    return QStringLiteral("Real Memory available: %1 KB").arg(bytes >> 10);
}

std::uint64_t PhysicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::optional<std::uint32_t> SystemVersionValue() {
    return std::nullopt;
}

SystemVersionCheck CheckSystemVersion(std::optional<std::uint32_t> value) {
    SystemVersionCheck check;
    if (!value)
        return check;
    const std::uint32_t v = *value;
    // Each part is printed in hex, so 0x1039 gives "10.3.9": the high byte 0x10 prints "10", then
    // the nibbles 3 and 9.
    check.versionText = QStringLiteral("%1.%2.%3")
                            .arg(v >> 8, 0, 16)
                            .arg((v >> 4) & 0xF, 0, 16)
                            .arg(v & 0xF, 0, 16);
    check.logLine =
        QStringLiteral("Mac OS version: %1 (hex: %2h)").arg(check.versionText).arg(v, 0, 16);
    // Anything up to 0x100F, that is, below 10.1.0, is too old.
    check.tooOld = v <= 0x100F;
    return check;
}
