#pragma once
// What the progress dialog needs of the engine whose wipe it shows: the start time for the
// elapsed time, the checkpoints of its two workers for Cancel, and the two cancel operations.
//
// Threads: GUI thread only. The cancel operations must not wait for the worker: the worker
// may at that moment wait for the GUI thread; it ends the wipe on its own once its gate is
// stopped.

#include <cstdint>

class CancelGate;

class WipeEngineLink {
public:
    virtual ~WipeEngineLink() = default;
    // When the running wipe started, in whole seconds of the wipe's clock.
    virtual std::uint64_t GetStartTime() const = 0;
    // The checkpoint of the file worker, or of the free-space worker; null when none runs.
    virtual CancelGate* GetWorkerGate() = 0;
    virtual CancelGate* GetFreeSpaceWorkerGate() = 0;
    // After the user confirmed Cancel, with the worker's gate stopped.
    virtual void CancelDelete() = 0;
    virtual void CancelWipeFreeSpace() = 0;
};
