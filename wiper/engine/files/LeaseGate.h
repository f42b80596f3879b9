#pragma once
// The checkpoint of a file's passes that also watches the write leases held on what they write:
// a lease found broken (another program opened the file) is given back at once, so that the
// program goes on instead of waiting for the passes, and the round of passes is marked as seen by
// another. Whether the wipe goes on is the inner gate's answer alone.
//
// Threads: the wipe's worker.

#include <vector>

#include "platform/devices/WriteLease.h"
#include "wiper/engine/passes/WipeGate.h"

class LeaseGate : public WipeGate {
public:
    // inner: none, the wipe always goes on.
    explicit LeaseGate(WipeGate* inner) : m_inner(inner) {}

    // Watches the lease (borrowed) from now on, until Forget looks at it a last time.
    void Watch(platform::WriteLease& lease) { m_leases.push_back(&lease); }
    void Forget(platform::WriteLease& lease);

    bool ContinueWipe() override;
    // True when every lease watched was held and has been intact at each check, this one too.
    bool Unbroken();

private:
    void check();

    WipeGate* m_inner;
    std::vector<platform::WriteLease*> m_leases;
    bool m_broken = false;
};
