#pragma once
// Every sector read of a device: direct reads by access kind with the fall-back to single
// sectors and the read-error question, a small read-ahead cache shared by all devices, and the
// timing test that sizes each device's read-ahead.
//
// Threads: GUI thread only. The read-ahead cache and the standing "retry all" and "ignore all"
// answers are process-wide and unsynchronised; every read of the recovery program (scan,
// backup, speed test) runs on the GUI thread.

#include "recovery/engine/devices.h"

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr int kReadAheadSlotCount = 4;
inline constexpr std::size_t kReadAheadSlotBytes = 1024 * 1024;
inline constexpr std::uint8_t kReadAheadMaxAge = 15;
// Under "retry all" a sector that still fails after this many silent re-reads is skipped as if
// the user had chosen Ignore (its bytes read as zeros).
inline constexpr int kRetryAllLimit = 5;

// Reads count sectors from firstSector into dest, through the read-ahead cache when the device
// allows it and has a read-ahead size. False when the request does not lie inside the device,
// dest is shorter than count × sector size, or a read failed and was not skipped. Sectors read
// ahead of the request never fail it and never ask the read-error question: a fill that fails
// past the request keeps what it read before the failing sector.
bool readSectors(TDevice& device, std::uint64_t firstSector, std::uint32_t count,
                 std::span<std::uint8_t> dest, bool showErrors);

// The same without the cache. A failing run is read again sector by sector; a sector that
// still fails is retried, skipped (its bytes become zeros) or ends the read, as the user or the
// standing "retry all" / "ignore all" answer decides. With showErrors false nobody is asked and
// the read fails instead.
bool readSectorsDirect(TDevice& device, std::uint64_t firstSector, std::uint32_t count,
                       std::span<std::uint8_t> dest, bool showErrors);

// Sets TDevice::cacheAllowed and returns the previous value.
bool setCacheAllowed(TDevice& device, bool value);

// Times a short read and sets TDevice::readAhead, TDevice::slow and, for slow media,
// TDevice::cacheAllowed. A device that cannot be measured gets read-ahead 0 (direct reads).
void measureSpeed(TDevice& device);

// Empties every cache slot that holds data of the device (called when the device goes away).
void dropFromCache(const TDevice& device);

// Unit start: all slots empty with age 0, both standing answers cleared.
void DeviceReadsInitialize();

// The standing answers of the read-error question; they hold for every device until the
// program ends.
bool retryAllErrors();
bool ignoreAllErrors();
// Clears both standing answers (tests).
void resetReadErrorFlags();

// The slot a refill takes: the first with the lowest age below the maximum age; slot 0 when
// every slot has the maximum age.
int chooseRefillSlot(std::span<const std::uint8_t, kReadAheadSlotCount> ages);

// What a cache slot holds, for tests and diagnostics.
struct ReadAheadSlotState {
    const TDevice* owner = nullptr;  // null: empty
    std::uint8_t age = 0;
    std::uint64_t firstSector = 0;
    std::uint64_t lastSector = 0;  // inclusive
};
ReadAheadSlotState readAheadSlotState(int index);
