/*
 * Maps Windows-style device names onto the drive map. parseDeviceName splits a name into a drive
 * letter or a physical drive number, and find looks it up in the map (the instance's own or the
 * run's). open hands the entry to openDriveTarget, with refusals reported on standard error.
 * driveType and mappedDrive answer from the same map without opening anything.
 */
#include "platform/devices/LinuxDeviceNamespace.h"

#include "platform/devices/LinuxRawHandle.h"

#include <cctype>
#include <iostream>

namespace platform {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool isLetter(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

}  // namespace

std::optional<DeviceName> parseDeviceName(const std::string& name) {
    constexpr std::string_view prefix = "\\\\.\\";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string_view rest = std::string_view(name).substr(prefix.size());
    // Example: "\\.\c:" gives letter 'C'.
    if (rest.size() == 2 && isLetter(rest[0]) && rest[1] == ':') {
        DeviceName d;
        d.isLetter = true;
        d.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rest[0])));
        return d;
    }
    constexpr std::string_view physical = "PhysicalDrive";
    if (rest.size() <= physical.size() ||
        !equalsIgnoringCase(rest.substr(0, physical.size()), physical))
        return std::nullopt;
    const std::string_view digits = rest.substr(physical.size());
    // At most six digits keep 128 + N within int. "PhysicalDrive" with no digits at all is refused
    // by the size check above.
    if (digits.size() > 6)
        return std::nullopt;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    DeviceName d;
    // Example: "\\.\PhysicalDrive2" gives number 130.
    d.number = 128 + n;
    return d;
}

DriveType driveTypeOf(const DriveTarget* target) {
    if (target == nullptr)
        return DriveType::NoRootDir;
    switch (target->media) {
        case MediaClass::Optical:
            return DriveType::CdRom;
        case MediaClass::RamDisk:
            return DriveType::RamDisk;
        case MediaClass::Removable:
        // Floppies report as removable, and RAM disks have their own type. Fixed media fall
        // through to Fixed.
        case MediaClass::Floppy:
            return DriveType::Removable;
        case MediaClass::Fixed:
            break;
    }
    return DriveType::Fixed;
}

const DriveTarget* LinuxDeviceNamespace::find(const std::string& name) const {
    auto parsed = parseDeviceName(name);
    if (!parsed)
        return nullptr;
    return parsed->isLetter ? map().letter(parsed->letter) : map().physical(parsed->number);
}

std::unique_ptr<RawHandle> LinuxDeviceNamespace::open(const std::string& name, OpenAccess access) {
    const DriveTarget* target = find(name);
    if (target == nullptr)
        return nullptr;
    return openDriveTarget(*target, access, std::cerr);
}

// Roots are "X:\" (also "X:" or "X:/").
DriveType LinuxDeviceNamespace::driveType(const std::string& root) {
    // Example: "C:\", "C:/" and "C:" are accepted; "C:\x" or "1:" give NoRootDir.
    const bool wellFormed =
        (root.size() == 2 || (root.size() == 3 && (root[2] == '\\' || root[2] == '/'))) &&
        isLetter(root[0]) && root[1] == ':';
    if (!wellFormed)
        return DriveType::NoRootDir;
    return driveTypeOf(map().letter(root[0]));
}

const DriveTarget* mappedDrive(bool isLetter, int number) {
    // Answers only when the namespace in force is this Linux one; any other namespace gives
    // nullptr.
    const auto* system = dynamic_cast<const LinuxDeviceNamespace*>(&deviceNamespace());
    if (system == nullptr)
        return nullptr;
    if (!isLetter)
        return system->map().physical(number);
    // Letters are numbered from 1, so 3 means 'C'. 0 and anything above 26 are unmapped.
    if (number < 1 || number > 26)
        return nullptr;
    return system->map().letter(static_cast<char>('A' + number - 1));
}

DeviceNamespace& systemDeviceNamespace() {
    // A single function-local instance, built on first call, that uses the run's drive map.
    static LinuxDeviceNamespace ns;
    return ns;
}

}  // namespace platform
