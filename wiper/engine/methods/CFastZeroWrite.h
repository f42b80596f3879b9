#pragma once
// Zeros 32,768 bytes, then skips 32,768, over the whole size.

#include "wiper/engine/methods/CWipeMethod.h"

class CFastZeroWrite : public CWipeMethod {
public:
    CFastZeroWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
