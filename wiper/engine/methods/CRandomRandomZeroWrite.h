#pragma once
// Random data twice, then zeros.

#include "wiper/engine/methods/CWipeMethod.h"

class CRandomRandomZeroWrite : public CWipeMethod {
public:
    CRandomRandomZeroWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
