#include "recovery/engine/DeviceReads.h"

#include "platform/base/Clock.h"
#include "platform/base/FileIo.h"
#include "platform/base/FormatText.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/LDISKIO.h"
#include "recovery/engine/RetryQuestion.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"
#include "recovery/engine/pdiskio.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

struct Slot {
    const TDevice* owner = nullptr;
    std::uint8_t age = 0;
    std::uint64_t firstSector = 0;
    std::uint64_t lastSector = 0;
    std::unique_ptr<std::uint8_t[]> data;  // kReadAheadSlotBytes, allocated on first fill

    void empty() {
        owner = nullptr;
        age = 0;
        firstSector = 0;
        lastSector = 0;
    }
};

std::array<Slot, kReadAheadSlotCount>& slots() {
    static std::array<Slot, kReadAheadSlotCount> s;
    return s;
}

bool retryAll = false;
bool ignoreAll = false;

// The longest run one call of the drive-letter reader takes.
constexpr std::uint32_t kMaxLetterRun = std::numeric_limits<std::uint16_t>::max();

constexpr std::uint32_t kSpeedTestSectors = 4;
constexpr std::size_t kSpeedTestBufferBytes = 20480;
constexpr std::uint64_t kUnmeasuredBelow = 2048;
constexpr long kSlowRate = 18;

const char* const kReadErrorText =
    "Cannot read media (device: %s LBA: %d, blocks: %d)\n\nThis can indicate a severe problem "
    "with the media or damaged card. Press retry, if the error occurs repeatedly check the "
    "following:\n\nThe media is seated properly.\nThe drivers are installed properly and are "
    "the latest versions.\nThe cables are securely in place.\n\nAbort, Retry or Ignore?";

// Reads exactly dest.size() bytes of an image file at a byte offset. An image whose size is
// not a whole number of sectors ends inside its last sector: the rest of that sector reads as
// zeros. An end anywhere else (a file cut short since it was opened) fails the read.
bool readImage(const TDevice& device, std::uint64_t sector, std::span<std::uint8_t> dest) {
    const int fd = device.driveNumber;
    if (fd < 0)
        return false;
    const std::uint64_t bytesPerSector = device.bytesPerSector;
    std::uint64_t offset = 0;
    if (__builtin_mul_overflow(sector, bytesPerSector, &offset) ||
        offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) - dest.size())
        return false;
    const std::uint64_t lastSectorStart = (device.totalSec - 1) * bytesPerSector;
    const std::size_t done = platform::readFullyAt(fd, dest, offset);
    if (done == dest.size())
        return true;
    if (errno != 0 || offset + done <= lastSectorStart)
        return false;  // refused, or the end of the file before the run was complete
    std::fill(dest.begin() + static_cast<std::ptrdiff_t>(done), dest.end(), std::uint8_t{0});
    return true;
}

// 512-byte units of the physical-drive reader per sector of the device; 0 when the device's
// sector size is no whole number of them.
std::uint32_t physicalUnitsPerSector(const TDevice& device) {
    return device.bytesPerSector % kPdiskioSectorSize == 0
               ? device.bytesPerSector / kPdiskioSectorSize
               : 0;
}

// One read of a run by access kind; dest holds exactly the run.
bool readRun(const TDevice& device, std::uint64_t sector, std::uint32_t count,
             std::span<std::uint8_t> dest) {
    switch (device.accessKind) {
        case TAccessKind::PhysicalDrive: {
            // The physical-drive reader counts in 512-byte units, the device in its own sectors.
            const std::uint32_t units = physicalUnitsPerSector(device);
            std::uint64_t first = 0;
            std::uint32_t unitCount = 0;
            if (units == 0 || __builtin_mul_overflow(sector, std::uint64_t{units}, &first) ||
                __builtin_mul_overflow(count, units, &unitCount))
                return false;
            return ReadPhysicalSectors(device.driveNumber, first, unitCount, dest);
        }
        case TAccessKind::DriveLetter:
            return ReadLogicalSectors(device.driveNumber, sector, static_cast<std::uint16_t>(count),
                                      dest);
        case TAccessKind::ImageFile:
            return readImage(device, sector, dest);
    }
    return false;
}

std::uint32_t maxRun(const TDevice& device) {
    switch (device.accessKind) {
        case TAccessKind::DriveLetter:
            return kMaxLetterRun;
        case TAccessKind::PhysicalDrive:
            // The run, counted in 512-byte units, must fit the reader's count.
            return std::numeric_limits<std::uint32_t>::max() /
                   std::max<std::uint32_t>(physicalUnitsPerSector(device), 1);
        case TAccessKind::ImageFile:
            break;
    }
    return std::numeric_limits<std::uint32_t>::max();
}

// The checks every request passes before anything is read.
bool requestFits(const TDevice& device, std::uint64_t firstSector, std::uint32_t count,
                 std::size_t destBytes, const char* who) {
    if (firstSector >= device.totalSec)
        return false;
    if (device.bytesPerSector == 0) {
        DebugLog(QStringLiteral("%1: device %2 has no sector size").arg(who, device.name));
        return false;
    }
    if (device.accessKind == TAccessKind::PhysicalDrive && physicalUnitsPerSector(device) == 0) {
        DebugLog(QStringLiteral("%1: device %2 has %3-byte sectors, which the physical-drive "
                                "reader cannot address")
                     .arg(who, device.name)
                     .arg(device.bytesPerSector));
        return false;
    }
    if (count > device.totalSec - firstSector) {
        DebugLog(QStringLiteral("%1: sectors %2..%3 lie past the end of %4 (%5 sectors)")
                     .arg(who)
                     .arg(firstSector)
                     .arg(firstSector + count - 1)
                     .arg(device.name)
                     .arg(device.totalSec));
        return false;
    }
    const std::uint64_t needed = std::uint64_t{count} * device.bytesPerSector;
    if (destBytes < needed) {
        DebugLog(QStringLiteral("%1: buffer of %2 bytes cannot hold %3 sectors of %4 bytes")
                     .arg(who)
                     .arg(destBytes)
                     .arg(count)
                     .arg(device.bytesPerSector));
        return false;
    }
    return true;
}

TRetryChoice askUser(const TDevice& device, std::uint64_t sector, std::uint32_t remaining) {
    const QString text = FormatText(TranslateText(QString::fromUtf8(kReadErrorText)),
                                    {fmtStr(device.name), fmtUInt(sector), fmtUInt(remaining)});
    const QString caption = TranslateText(QStringLiteral("Read error"));
    return AskRetryQuestion(WideToAnsi(text), WideToAnsi(caption));
}

}  // namespace

namespace {

// readSectorsDirect that also tells how many leading sectors of dest hold what the device gave
// (read, or skipped as zeros) when it returns, also when it fails.
bool directRead(TDevice& device, std::uint64_t firstSector, std::uint32_t count,
                std::span<std::uint8_t> dest, bool showErrors, std::uint32_t& done) {
    done = 0;
    if (!requestFits(device, firstSector, count, dest.size(), "readSectorsDirect"))
        return false;

    const std::size_t sectorBytes = device.bytesPerSector;
    std::uint64_t sector = firstSector;
    std::uint32_t remaining = count;
    std::size_t position = 0;
    std::uint32_t runLength = std::min(count, maxRun(device));
    int silentRetries = 0;

    auto advance = [&](std::uint32_t sectors) {
        sector += sectors;
        remaining -= sectors;
        done += sectors;
        position += std::size_t{sectors} * sectorBytes;
        silentRetries = 0;
    };
    // A skipped sector reads as zeros, never as whatever the buffer held before.
    auto skip = [&] {
        std::fill_n(dest.begin() + static_cast<std::ptrdiff_t>(position), sectorBytes,
                    std::uint8_t{0});
        advance(1);
    };

    while (remaining > 0) {
        const std::uint32_t run = std::min(runLength, remaining);
        if (readRun(device, sector, run, dest.subspan(position, std::size_t{run} * sectorBytes))) {
            advance(run);
            continue;
        }
        if (run > 1) {
            runLength = 1;  // the rest of this call goes sector by sector
            continue;
        }

        if (retryAll) {
            if (silentRetries < kRetryAllLimit) {
                ++silentRetries;
                continue;
            }
            DebugLog(QStringLiteral("readSectorsDirect: %1 sector %2 still unreadable after %3 "
                                    "retries, skipped")
                         .arg(device.name)
                         .arg(sector)
                         .arg(kRetryAllLimit));
            skip();
            continue;
        }
        if (ignoreAll) {
            skip();
            continue;
        }
        if (!showErrors)
            return false;

        switch (askUser(device, sector, remaining)) {
            case TRetryChoice::Retry:
                break;
            case TRetryChoice::Ignore:
                skip();
                break;
            case TRetryChoice::IgnoreAll:
                ignoreAll = true;
                skip();
                break;
            case TRetryChoice::RetryAll:
                retryAll = true;
                break;
            case TRetryChoice::Abort:
            default:
                return false;
        }
    }
    return true;
}

}  // namespace

bool readSectorsDirect(TDevice& device, std::uint64_t firstSector, std::uint32_t count,
                       std::span<std::uint8_t> dest, bool showErrors) {
    std::uint32_t done = 0;
    return directRead(device, firstSector, count, dest, showErrors, done);
}

bool readSectors(TDevice& device, std::uint64_t firstSector, std::uint32_t count,
                 std::span<std::uint8_t> dest, bool showErrors) {
    if (!device.cacheAllowed || device.readAhead == 0)
        return readSectorsDirect(device, firstSector, count, dest, showErrors);
    if (!requestFits(device, firstSector, count, dest.size(), "readSectors"))
        return false;

    const std::size_t sectorBytes = device.bytesPerSector;
    // A slot never takes more than its 1 MiB, whatever read-ahead the device was given.
    const std::uint64_t fillLimit =
        std::min<std::uint64_t>(device.readAhead, kReadAheadSlotBytes / sectorBytes);
    if (fillLimit == 0)
        return readSectorsDirect(device, firstSector, count, dest, showErrors);

    std::uint64_t sector = firstSector;
    std::uint32_t remaining = count;
    std::size_t position = 0;

    while (true) {
        bool hit = false;
        for (Slot& slot : slots()) {
            if (!hit && remaining > 0 && slot.owner == &device && sector >= slot.firstSector &&
                sector <= slot.lastSector) {
                hit = true;
                if (slot.age < kReadAheadMaxAge)
                    ++slot.age;
                const std::uint32_t n = static_cast<std::uint32_t>(
                    std::min<std::uint64_t>(remaining, slot.lastSector - sector + 1));
                const std::size_t from = (sector - slot.firstSector) * sectorBytes;
                std::copy_n(slot.data.get() + from, std::size_t{n} * sectorBytes,
                            dest.begin() + static_cast<std::ptrdiff_t>(position));
                sector += n;
                remaining -= n;
                position += std::size_t{n} * sectorBytes;
            } else if (slot.age > 0) {
                --slot.age;
            }
        }
        if (remaining == 0)
            return true;

        std::array<std::uint8_t, kReadAheadSlotCount> ages{};
        for (std::size_t i = 0; i < ages.size(); ++i)
            ages[i] = slots()[i].age;
        Slot& slot = slots()[static_cast<std::size_t>(chooseRefillSlot(ages))];
        slot.empty();
        if (!slot.data)
            slot.data = std::make_unique<std::uint8_t[]>(kReadAheadSlotBytes);
        const auto fillCount =
            static_cast<std::uint32_t>(std::min(fillLimit, device.totalSec - sector));
        const std::span<std::uint8_t> data(slot.data.get(), std::size_t{fillCount} * sectorBytes);
        // The sectors past the request are read ahead on the chance that they are asked for
        // next: nobody is asked about them, and a fill that fails there keeps what it read
        // before the failure. Only the caller's own sectors may ask the read-error question.
        const std::uint32_t wanted = std::min(fillCount, remaining);
        std::uint32_t held = 0;
        if (fillCount > wanted && directRead(device, sector, fillCount, data, false, held))
            held = fillCount;
        if (held < wanted) {
            std::uint32_t more = 0;
            if (!directRead(device, sector + held, wanted - held,
                            data.subspan(std::size_t{held} * sectorBytes), showErrors, more))
                return false;  // the slot stays empty: it never claims data it does not hold
            held = wanted;
        }
        slot.owner = &device;
        slot.age = kReadAheadMaxAge;
        slot.firstSector = sector;
        slot.lastSector = sector + held - 1;
    }
}

int chooseRefillSlot(std::span<const std::uint8_t, kReadAheadSlotCount> ages) {
    int chosen = 0;
    std::uint8_t lowest = kReadAheadMaxAge;
    for (int i = 0; i < kReadAheadSlotCount; ++i) {
        if (ages[static_cast<std::size_t>(i)] < lowest) {
            lowest = ages[static_cast<std::size_t>(i)];
            chosen = i;
        }
    }
    return chosen;
}

bool setCacheAllowed(TDevice& device, bool value) {
    const bool previous = device.cacheAllowed;
    device.cacheAllowed = value;
    return previous;
}

void measureSpeed(TDevice& device) {
    if (device.totalSec < kUnmeasuredBelow) {
        device.readAhead = 0;
        return;
    }
    const bool oldCache = setCacheAllowed(device, false);
    // Large enough for the four timed sectors whatever the sector size.
    std::vector<std::uint8_t> buffer(std::max<std::size_t>(
        kSpeedTestBufferBytes, std::size_t{kSpeedTestSectors} * device.bytesPerSector));

    bool ok = readSectorsDirect(device, 0, 1, buffer, false);  // wakes the medium
    if (ok) {
        const std::uint64_t start = TickCount64();
        ok = readSectorsDirect(device, 0, kSpeedTestSectors, buffer, false);
        const std::uint64_t end = TickCount64();
        if (ok) {
            const std::uint64_t ms = end >= start ? end - start : 0;
            const long rate = std::lround(static_cast<double>(kSpeedTestSectors) /
                                          (static_cast<double>(ms) + 1.0) * 1000.0);
            device.readAhead = static_cast<std::uint32_t>(std::max(rate, 1L));
            device.slow = rate < kSlowRate;
            if (std::uint64_t{device.readAhead} * device.bytesPerSector > kReadAheadSlotBytes)
                device.readAhead =
                    static_cast<std::uint32_t>(kReadAheadSlotBytes / device.bytesPerSector);
        }
    }

    setCacheAllowed(device, oldCache);
    if (device.slow)
        setCacheAllowed(device, true);
    if (!ok) {
        device.readAhead = 0;
        DebugLog(QStringLiteral("measureSpeed: %1 could not be read; reading it directly")
                     .arg(device.name));
    }
}

void dropFromCache(const TDevice& device) {
    for (Slot& slot : slots())
        if (slot.owner == &device)
            slot.empty();
}

void DeviceReadsInitialize() {
    for (Slot& slot : slots())
        slot.empty();
    resetReadErrorFlags();
}

bool retryAllErrors() {
    return retryAll;
}

bool ignoreAllErrors() {
    return ignoreAll;
}

void resetReadErrorFlags() {
    retryAll = false;
    ignoreAll = false;
}

ReadAheadSlotState readAheadSlotState(int index) {
    if (index < 0 || index >= kReadAheadSlotCount)
        return {};
    const Slot& slot = slots()[static_cast<std::size_t>(index)];
    return {slot.owner, slot.age, slot.firstSector, slot.lastSector};
}
