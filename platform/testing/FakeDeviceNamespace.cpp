/*
 * Serves tests as a device namespace held in memory: drives are stored under an upper-cased name,
 * so lookups ignore case, and each open hands out a handle that reads straight from the stored
 * drive. Opens, reads and check-verifies are appended to the public record vectors, failed ones
 * included, so a test can check both the outcome and the traffic. A handle refers to its drive and
 * to the namespace, so both must outlive it.
 */
#include "platform/testing/FakeDeviceNamespace.h"

#include <QString>
#include <algorithm>
#include <cstring>

namespace platform {
namespace {
std::string key(const std::string& name) {
    return QString::fromStdString(name).toUpper().toStdString();
}

class FakeHandle : public RawHandle {
public:
    FakeHandle(FakeDeviceNamespace& ns, std::string name, FakeDrive& drive, OpenAccess access)
        : ns_(ns), name_(std::move(name)), drive_(drive), access_(access) {}

    std::optional<std::size_t> readAt(std::uint64_t offset,
                                      std::span<std::uint8_t> buffer) override {
        // Recorded before any fault is checked, so failed reads appear in the record too.
        ns_.reads.push_back({name_, offset, buffer.size()});
        if (access_ == OpenAccess::QueryOnly || !drive_.mediaPresent)
            return std::nullopt;
        // Any bad offset inside [offset, offset + size) fails the whole read; an empty buffer
        // covers none.
        for (std::uint64_t bad : drive_.badOffsets)
            if (bad >= offset && bad < offset + buffer.size())
                return std::nullopt;
        // At or past the end a read returns zero bytes. Otherwise it is cut at the end: 1000 bytes
        // of data, offset 900 and a 512-byte buffer give 100.
        if (offset >= drive_.data.size())
            return std::size_t{0};
        std::size_t n = std::min<std::uint64_t>(buffer.size(), drive_.data.size() - offset);
        std::memcpy(buffer.data(), drive_.data.data() + offset, n);
        return n;
    }
    std::optional<DiskGeometry> driveGeometry() override { return drive_.geometry; }
    // The disc geometry needs media present; the drive's own geometry is answered either way.
    std::optional<DiskGeometry> cdromGeometry() override {
        if (!drive_.mediaPresent)
            return std::nullopt;
        return drive_.cdGeometry;
    }
    std::optional<PartitionInformation> partitionInfo() override { return drive_.partition; }
    bool checkVerify() override {
        ns_.checkVerifies.push_back(name_);
        return drive_.mediaPresent;
    }

private:
    FakeDeviceNamespace& ns_;
    std::string name_;
    FakeDrive& drive_;
    OpenAccess access_;
};
}  // namespace

FakeDrive& FakeDeviceNamespace::add(const std::string& name, FakeDrive drive) {
    return drives_[key(name)] = std::move(drive);
}

FakeDrive* FakeDeviceNamespace::find(const std::string& name) {
    auto it = drives_.find(key(name));
    return it == drives_.end() ? nullptr : &it->second;
}

void FakeDeviceNamespace::setDriveType(char letter, DriveType type) {
    types_[static_cast<char>(QChar(letter).toUpper().toLatin1())] = type;
}

std::unique_ptr<RawHandle> FakeDeviceNamespace::open(const std::string& name, OpenAccess access) {
    opens.push_back({name, access});
    // The handle keeps the name as asked, so its reads are recorded in the caller's spelling.
    FakeDrive* drive = find(name);
    if (drive == nullptr || drive->openFails)
        return nullptr;
    return std::make_unique<FakeHandle>(*this, name, *drive, access);
}

DriveType FakeDeviceNamespace::driveType(const std::string& root) {
    if (root.empty())
        return DriveType::NoRootDir;
    // Only the first character counts, upper-cased: "c:\" and "C" find the same entry.
    auto it = types_.find(static_cast<char>(QChar(root[0]).toUpper().toLatin1()));
    return it == types_.end() ? DriveType::NoRootDir : it->second;
}

}  // namespace platform
