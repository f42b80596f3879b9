#pragma once
// One pass of zeros.

#include "wiper/engine/methods/CWipeMethod.h"

class CZeroWrite : public CWipeMethod {
public:
    CZeroWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
