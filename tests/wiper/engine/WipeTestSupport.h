/*
 * Fakes for the wipe passes: MemoryWipeFile keeps its contents in a byte vector and counts writes,
 * seeks and flushes from 1, failing the call whose count equals the matching option.
 * RecordingProgress lists every text and byte count it is sent. StopAtGate answers each
 * ContinueWipe check and refuses only at one chosen count.
 */
#pragma once
// Fakes for the wipe tests: a file in memory that records every write and flush and fails on
// request, a progress that records what it is told, and a gate that stops at a given check.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "wiper/engine/passes/WipeFile.h"
#include "wiper/engine/passes/WipeGate.h"
#include "wiper/engine/passes/WipeProgress.h"

struct WriteCall {
    std::uint64_t offset;
    std::size_t length;
    bool operator==(const WriteCall&) const = default;
};

class MemoryWipeFile : public WipeFile {
public:
    explicit MemoryWipeFile(std::size_t size, std::uint8_t fill = 0xEE) : data(size, fill) {}

    std::int64_t write(const std::uint8_t* bytes, std::size_t length) override {
        // The count goes up before any check, so failWriteAt = 1 fails the first call, and a
        // failed call still counts but records nothing.
        ++writeCount;
        if (failWriteAt && writeCount == *failWriteAt) {
            error = "Input/output error";
            return -1;
        }
        // From this call on, every write returns 0 and changes nothing.
        if (zeroWriteAt && writeCount >= *zeroWriteAt)
            return 0;
        // A short write now and then, as a real file may give.
        std::size_t n = length;
        // With shortWrites, a 10-byte write stores 5 and returns 5; a 1-byte write is always
        // stored whole, so a caller that retries the rest finishes.
        if (shortWrites && length > 1)
            n = length / 2;
        // Writing past the end grows the data and zero-fills any gap: at position 100 of a 64-byte
        // file, bytes 64 to 99 become 0.
        if (position + n > data.size())
            data.resize(position + n, 0);
        std::copy(bytes, bytes + n, data.begin() + static_cast<std::ptrdiff_t>(position));
        writes.push_back({position, n});
        position += n;
        return static_cast<std::int64_t>(n);
    }
    bool seek(std::uint64_t offset) override {
        ++seekCount;
        if (failSeekAt && seekCount == *failSeekAt) {
            error = "Invalid argument";
            return false;
        }
        position = offset;
        return true;
    }
    bool flush() override {
        ++flushCount;
        if (failFlushAt && flushCount == *failFlushAt) {
            error = "No space left on device";
            return false;
        }
        // Copies up to the first 4 bytes, fewer when the data is shorter.
        flushedHeads.push_back(std::vector<std::uint8_t>(
            data.begin(),
            data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(4, data.size()))));
        return true;
    }
    QString lastError() const override { return error; }

    std::vector<std::uint8_t> data;
    std::uint64_t position = 0;
    std::vector<WriteCall> writes;
    std::vector<std::vector<std::uint8_t>> flushedHeads;  // first bytes at each flush
    int writeCount = 0, seekCount = 0, flushCount = 0;
    std::optional<int> failWriteAt, zeroWriteAt, failSeekAt, failFlushAt;
    bool shortWrites = false;
    QString error;
};

class RecordingProgress : public WipeProgress {
public:
    void SetStatusTexts(const QString& passLine, const QString& statusText) override {
        passLines << passLine;
        statusTexts << statusText;
    }
    void AddProgress(std::uint64_t bytes) override { added.push_back(bytes); }
    void UpdateElapsedTime() override { ++elapsedRefreshes; }

    QStringList passLines, statusTexts;
    std::vector<std::uint64_t> added;
    int elapsedRefreshes = 0;
};

class StopAtGate : public WipeGate {
public:
    explicit StopAtGate(int stopAt = 0) : stopAt_(stopAt) {}
    // The counter goes up before the compare, so the default of 0 never matches and the gate never
    // stops; with 3, the third check returns false and the fourth returns true again.
    bool ContinueWipe() override { return ++checks != stopAt_; }
    int checks = 0;

private:
    int stopAt_;
};

inline constexpr std::uint64_t kTestSecond = 1'700'000'000;
