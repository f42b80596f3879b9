#pragma once
// Zeros and 0xFF alternating six times, then one random byte value repeated.

#include "wiper/engine/methods/CWipeMethod.h"

class CNatoWrite : public CWipeMethod {
public:
    CNatoWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
