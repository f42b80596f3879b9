#pragma once
// Zeros 32,768 bytes, then skips 65,536, over the whole size.

#include "wiper/engine/methods/CWipeMethod.h"

class CSuperFastZeroWrite : public CWipeMethod {
public:
    CSuperFastZeroWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
