#pragma once
// The program started on a made-up machine (support/MadeUpMachine.h) and a medium in memory
// that stands for one of its devices, for the drive dialog and erase tests.

#include "mac/app/KEPController.h"
#include "mac/engine/GStorageDevice.h"
#include "support/MacAppFixture.h"
#include "support/MadeUpMachine.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

// A device of the list whose sectors live in memory (0xAA until written). Opening for writing
// succeeds unless failOpen is set: then the real open of a missing node fails. A flush fails
// (as for a closed device) when failFlush is set. Bad sectors fail every write that covers them.
class MemoryDevice : public mac::GStorageDevice {
public:
    // listed: with the device number the list gives its devices.
    MemoryDevice(const std::string& name, unsigned major, unsigned minor, std::uint64_t sectors,
                 bool listed = true)
        : data(sectors * 512, 0xAA) {
        setName(name);
        setFilePath("/nonexistent/" + name);
        if (listed)
            setDeviceNumber(major, minor);
        setBytesPerSector(512);
        setTotalSec(sectors);
        setAttributes(mac::kAttrListed);
    }

    bool openDevice(bool write, bool authorize) override {
        ++opens;
        if (failOpen)
            return GStorageDevice::openDevice(write, authorize);
        open = true;
        return true;
    }
    void closeDevice() override {
        events.push_back("close");
        open = false;
    }
    bool flushDevice() override {
        events.push_back("flush");
        return failFlush ? GStorageDevice::flushDevice() : true;
    }
    std::uint32_t writeSectors(std::span<const std::uint8_t> buffer, std::uint64_t first,
                               std::uint32_t count) override {
        writes.emplace_back(first, count);
        if (onWrite)
            onWrite(first);
        if (!open)
            return 0;
        for (std::uint64_t s = first; s < first + count; ++s)
            if (bad.count(s))
                return 0;
        std::copy_n(buffer.begin(), std::size_t{count} * 512,
                    data.begin() + static_cast<std::ptrdiff_t>(first * 512));
        return count;
    }

    bool allZero() const {
        return std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0; });
    }
    bool untouched() const {
        return writes.empty() &&
               std::all_of(data.begin(), data.end(), [](std::uint8_t b) { return b == 0xAA; });
    }

    std::vector<std::uint8_t> data;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> writes;
    std::vector<std::string> events;
    std::set<std::uint64_t> bad;
    std::function<void(std::uint64_t first)> onWrite;
    bool failOpen = false;
    bool failFlush = false;
    bool open = false;
    int opens = 0;
};

class MediaApp : public MacApp {
protected:
    MediaApp() {
        buildMadeUpMachine(tree);
        control = std::make_unique<KEPController>(nullptr, tree.roots());
        control->awakeFromNib();
        log.clear();
    }

    FakeBlockTree tree;
    std::unique_ptr<KEPController> control;
};
