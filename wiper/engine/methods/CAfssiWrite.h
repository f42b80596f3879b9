#pragma once
// Zeros, 0xFF, then one random byte value repeated.

#include "wiper/engine/methods/CWipeMethod.h"

class CAfssiWrite : public CWipeMethod {
public:
    CAfssiWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
