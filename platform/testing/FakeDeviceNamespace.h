#pragma once
// An in-memory device namespace for tests: named drives with their bytes, their query answers
// and injectable faults, and a record of every open and read.

#include "platform/devices/DeviceNamespace.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {

struct FakeDrive {
    std::vector<std::uint8_t> data;
    std::optional<DiskGeometry> geometry;
    std::optional<DiskGeometry> cdGeometry;
    std::optional<PartitionInformation> partition;
    bool mediaPresent = true;
    bool openFails = false;
    std::set<std::uint64_t> badOffsets;  // byte offsets whose reads fail (any read covering one)
};

struct FakeOpen {
    std::string name;
    OpenAccess access;
};

struct FakeRead {
    std::string name;
    std::uint64_t offset;
    std::size_t length;
};

class FakeDeviceNamespace : public DeviceNamespace {
public:
    // Names are matched without regard to case, as the system does.
    FakeDrive& add(const std::string& name, FakeDrive drive);
    FakeDrive* find(const std::string& name);
    void setDriveType(char letter, DriveType type);

    std::unique_ptr<RawHandle> open(const std::string& name, OpenAccess access) override;
    DriveType driveType(const std::string& root) override;

    std::vector<FakeOpen> opens;
    std::vector<FakeRead> reads;
    std::vector<std::string> checkVerifies;  // names of the handles asked to check-verify

private:
    std::map<std::string, FakeDrive> drives_;
    std::map<char, DriveType> types_;
};

}  // namespace platform
