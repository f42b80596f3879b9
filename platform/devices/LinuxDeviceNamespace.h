#pragma once
// The system's device namespace on Linux: "\\.\X:" names the device of drive letter X (A and B
// the floppies), "\\.\PhysicalDriveN" physical drive number 128 + N, both looked up in a drive
// map fixed for the run. The namespace never changes the rights of a node: a device that
// cannot be read for lack of rights is reported on standard error with what it needs.

#include "platform/devices/DeviceNamespace.h"
#include "platform/devices/DriveMap.h"

#include <optional>
#include <string>

namespace platform {

struct DeviceName {
    bool isLetter = false;
    char letter = 0;  // upper case
    int number = 0;   // physical drive number (128 + N)
};

// Parses "\\.\X:" and "\\.\PhysicalDriveN" (any case); nullopt for anything else.
std::optional<DeviceName> parseDeviceName(const std::string& name);

// The root type of a mapped drive (nullptr: not mapped).
DriveType driveTypeOf(const DriveTarget* target);

// The drive behind a drive letter (1 = A) or a physical drive number in the namespace in force,
// when that is the system's (Linux) namespace; nullptr otherwise or when unmapped.
const DriveTarget* mappedDrive(bool isLetter, int number);

class LinuxDeviceNamespace : public DeviceNamespace {
public:
    // Uses the run's drive map (systemDriveMap), built on first use.
    LinuxDeviceNamespace() = default;
    // Uses the given map, for tests and for callers that built their own.
    explicit LinuxDeviceNamespace(DriveMap map) : map_(std::move(map)) {}

    std::unique_ptr<RawHandle> open(const std::string& name, OpenAccess access) override;
    DriveType driveType(const std::string& root) override;

    const DriveMap& map() const { return map_ ? *map_ : systemDriveMap(); }
    const DriveTarget* find(const std::string& name) const;

private:
    std::optional<DriveMap> map_;
};

}  // namespace platform
