#pragma once
// 0xFF, then the four bytes BF FF FF FF repeated, then random data.

#include "wiper/engine/methods/CWipeMethod.h"

class CNavsoMfmWrite : public CWipeMethod {
public:
    CNavsoMfmWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
