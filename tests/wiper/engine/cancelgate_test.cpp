#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "WipeTestSupport.h"
#include "wiper/engine/CancelGate.h"
#include "wiper/engine/passes/WritePass.h"

namespace {

// Waits (without a time limit of its own: ctest's timeout ends a hang) until the condition holds.
template <typename Condition>
void waitFor(Condition condition) {
    while (!condition())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(CancelGate, PassesFreelyUntilHeld) {
    CancelGate gate;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(gate.ContinueWipe());
    EXPECT_FALSE(gate.HoldsWorker());
    EXPECT_FALSE(gate.IsStopped());
}

TEST(CancelGate, HeldWorkerWaitsAtTheCheckpointUntilReleased) {
    CancelGate gate;
    gate.Hold();
    std::atomic<int> passed{0};
    std::thread worker([&] {
        while (gate.ContinueWipe() && passed < 5)
            ++passed;
    });
    waitFor([&] { return gate.HoldsWorker(); });
    EXPECT_EQ(passed, 0);
    gate.Release();
    worker.join();
    EXPECT_EQ(passed, 5);
    EXPECT_FALSE(gate.IsStopped());
}

TEST(CancelGate, StopEndsTheWipeAtTheHeldCheckpoint) {
    CancelGate gate;
    constexpr std::uint64_t kSize = 4 * kPassRunSize;
    MemoryWipeFile file(0);
    PassResult result;
    // Hold the pass once it has written a few runs: the gate is asked before each run.
    struct HoldingAfter : public WipeProgress {
        CancelGate& gate;
        int blocks = 0;
        explicit HoldingAfter(CancelGate& g) : gate(g) {}
        void SetStatusTexts(const QString&, const QString&) override {}
        void AddProgress(std::uint64_t) override {
            if (++blocks == 3)
                gate.Hold();
        }
        void UpdateElapsedTime() override {}
    } progress(gate);
    std::thread worker([&] {
        PassLease lease;
        const PassContext context{&progress, &gate, false, [] { return kTestSecond; }};
        const std::uint8_t zero = 0;
        result = WritePass(lease, {&zero, 1}, 1, file, kSize, context);
    });
    waitFor([&] { return gate.HoldsWorker(); });
    gate.Stop();
    worker.join();
    EXPECT_EQ(result.status, PassStatus::Stopped);
    EXPECT_EQ(file.writes.size(), 3u);  // nothing written after the held checkpoint
    EXPECT_EQ(file.flushCount, 0);
    EXPECT_TRUE(gate.IsStopped());
    EXPECT_FALSE(gate.ContinueWipe());  // and every later checkpoint, the next file's too
}

}  // namespace
