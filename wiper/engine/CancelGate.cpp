/*
 * Keeps the gate's three flags under one mutex. ContinueWipe parks the worker on the condition
 * variable until a hold ends or a stop is set. Release and Stop wake it after unlocking.
 */
#include "wiper/engine/CancelGate.h"

bool CancelGate::ContinueWipe() {
    std::unique_lock lock(mutex_);
    waiting_ = true;
    // Stop also clears held_, so a stopped gate never blocks. waiting_ lets HoldsWorker tell a
    // worker parked here from one still writing.
    changed_.wait(lock, [this] { return !held_ || stopped_; });
    waiting_ = false;
    return !stopped_;
}

void CancelGate::Hold() {
    const std::lock_guard lock(mutex_);
    held_ = true;
}

void CancelGate::Release() {
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
    }
    changed_.notify_all();
}

void CancelGate::Stop() {
    {
        const std::lock_guard lock(mutex_);
        held_ = false;
        stopped_ = true;
    }
    changed_.notify_all();
}

bool CancelGate::IsStopped() const {
    const std::lock_guard lock(mutex_);
    return stopped_;
}

bool CancelGate::HoldsWorker() const {
    const std::lock_guard lock(mutex_);
    return waiting_ && held_;
}
