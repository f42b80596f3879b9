#pragma once
// The checkpoint through which Cancel reaches a running wipe. The worker passes it between two
// written blocks and between two files (ContinueWipe); Cancel on the GUI thread asks it to hold
// the worker while the user is asked, then releases the worker (it goes on) or stops it (this
// and every later checkpoint answer false, and the worker ends the wipe there, closing its own
// handles and removing its own temporary files). None of the GUI thread's operations waits
// for the worker: Hold only asks, so the question is shown at once even while the worker is
// still writing a block or waiting for the GUI thread itself.
//
// Threads: ContinueWipe on the worker only; Hold, Release, Stop, IsStopped and HoldsWorker on
// any other thread (the GUI thread).

#include <condition_variable>
#include <mutex>

#include "wiper/engine/passes/WipeGate.h"

class CancelGate : public WipeGate {
public:
    // Worker: waits here while a hold is asked for; false once the wipe is stopped.
    bool ContinueWipe() override;

    // The worker waits at its next checkpoint until Release or Stop.
    void Hold();
    // A held worker goes on.
    void Release();
    // The checkpoint the worker waits at (or its next one) and every later one answer false.
    void Stop();

    bool IsStopped() const;
    // True while the worker waits at the checkpoint.
    bool HoldsWorker() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool stopped_ = false;
    bool waiting_ = false;
};
