/*
 * Declares a method whose only own parts are its constructor and passes.
 */
#pragma once
// Zeros, 0xFF, zeros, 0xFF.

#include "wiper/engine/methods/CWipeMethod.h"

class CBitToggleWrite : public CWipeMethod {
public:
    CBitToggleWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
