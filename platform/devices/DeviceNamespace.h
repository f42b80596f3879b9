#pragma once
// Raw access to drives by the names the sector-access units use ("\\.\C:", "\\.\A:",
// "\\.\PhysicalDrive2"): the process-wide device namespace that opens them.
//
// Threads: any thread may open drives through deviceNamespace(): the system's namespace is
// made once (a thread-safe first use) over a drive map fixed for the run and keeps no other
// state, and every open gives a handle of its own. Installing a namespace (setDeviceNamespace,
// ScopedDeviceNamespace) is for tests and start-up, on the main thread while no other thread
// uses the namespace.

#include "platform/devices/RawHandle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// What the system says the root of a drive letter is ("C:\").
enum class DriveType : std::uint32_t {
    Unknown = 0,
    NoRootDir = 1,
    Removable = 2,
    Fixed = 3,
    Remote = 4,
    CdRom = 5,
    RamDisk = 6,
};

class DeviceNamespace {
public:
    virtual ~DeviceNamespace() = default;
    // Opens "\\.\X:" (a drive letter's volume) or "\\.\PhysicalDriveN"; nullptr when the name
    // names nothing or the device cannot be opened.
    virtual std::unique_ptr<RawHandle> open(const std::string& name, OpenAccess access) = 0;
    // The type of a drive letter's root directory ("C:\").
    virtual DriveType driveType(const std::string& root) = 0;
};

// The namespace in force: the system's unless a test installed another.
DeviceNamespace& deviceNamespace();
// Installs a namespace (not owned) and returns the previous one; nullptr restores the system's.
DeviceNamespace* setDeviceNamespace(DeviceNamespace* ns);

class ScopedDeviceNamespace {
public:
    explicit ScopedDeviceNamespace(DeviceNamespace& ns) : previous_(setDeviceNamespace(&ns)) {}
    ~ScopedDeviceNamespace() { setDeviceNamespace(previous_); }
    ScopedDeviceNamespace(const ScopedDeviceNamespace&) = delete;
    ScopedDeviceNamespace& operator=(const ScopedDeviceNamespace&) = delete;

private:
    DeviceNamespace* previous_;
};

// The system's namespace (the Linux one), created on first use.
DeviceNamespace& systemDeviceNamespace();

}  // namespace platform
