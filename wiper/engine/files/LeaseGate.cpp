#include "wiper/engine/files/LeaseGate.h"

#include <algorithm>

void LeaseGate::Forget(platform::WriteLease& lease) {
    check();
    m_leases.erase(std::remove(m_leases.begin(), m_leases.end(), &lease), m_leases.end());
}

void LeaseGate::check() {
    for (platform::WriteLease* lease : m_leases)
        if (!lease->Intact())
            m_broken = true;
}

bool LeaseGate::ContinueWipe() {
    // Looked at once the inner gate lets the worker go, which may be after the user was asked:
    // right before the next block is written.
    const bool go = m_inner == nullptr || m_inner->ContinueWipe();
    check();
    return go;
}

bool LeaseGate::Unbroken() {
    check();
    return !m_broken;
}
