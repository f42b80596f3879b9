#pragma once
// What the application controller checks and logs at start: the memory of the machine and
// the system version, and the program's one command-line switch.

#include <QString>
#include <cstdint>
#include <optional>

// True only for exactly one argument after the program name that is "-safe".
bool IsSafeModeArguments(int argc, const char* const* argv);

// "Real Memory available: <bytes / 1024> KB".
QString RealMemoryLine(std::uint64_t bytes);
// The physical memory of the machine in bytes (0 when it cannot be asked).
std::uint64_t PhysicalMemoryBytes();

// The system version in the packed form 0xMMmp (major in the high byte, then minor and patch
// nibbles, e.g. 0x1039 for 10.3.9). The Linux stand-in has no such version and answers
// nothing, which skips the check.
std::optional<std::uint32_t> SystemVersionValue();

struct SystemVersionCheck {
    QString logLine;      // empty when there is no version
    bool tooOld = false;  // below 10.1.0
    QString versionText;  // "10.0.15" style, for the alert's message
};
SystemVersionCheck CheckSystemVersion(std::optional<std::uint32_t> value);
