/*
 * Holds one process-wide atomic flag; only the object whose exchange found it free ever clears it.
 */
#include "wiper/engine/WipeSlot.h"

#include <atomic>

namespace {
std::atomic<bool> s_busy{false};
}

WipeSlot::WipeSlot() : m_bHeld(!s_busy.exchange(true)) {}

WipeSlot::~WipeSlot() {
    Release();
}

void WipeSlot::Release() {
    if (m_bHeld)
        s_busy.store(false);
    m_bHeld = false;
}

bool WipeSlot::Busy() {
    return s_busy.load();
}
