#pragma once
// The checkpoint a wipe passes before every block it writes: false stops the wipe there (the
// cancel gate holds the worker inside ContinueWipe while the user is asked). Called on the
// wipe's own thread.

class WipeGate {
public:
    virtual ~WipeGate() = default;
    virtual bool ContinueWipe() = 0;
};
