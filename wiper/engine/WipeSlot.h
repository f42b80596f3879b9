#pragma once
// One wipe at a time in the whole program: the pass buffer, the random generator and the
// scrubbers serve one wipe at a time. A wipe claims the slot before it asks anything and holds
// it until its worker has ended; a second wipe finds it taken and is refused.
//
// Threads: any; claiming is atomic.

class WipeSlot {
public:
    // Claims the slot when it is free; Held tells whether it was.
    WipeSlot();
    ~WipeSlot();
    WipeSlot(const WipeSlot&) = delete;
    WipeSlot& operator=(const WipeSlot&) = delete;

    bool Held() const { return m_bHeld; }
    // Gives the slot back before the object ends.
    void Release();

    // True while any wipe holds the slot.
    static bool Busy();

private:
    bool m_bHeld;
};
