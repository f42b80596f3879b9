#pragma once
// Zeros, 0xFF, then random data.

#include "wiper/engine/methods/CWipeMethod.h"

class CDodWrite : public CWipeMethod {
public:
    CDodWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
