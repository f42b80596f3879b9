#pragma once
// 0xFF, then the four bytes 27 FF FF FF repeated, then random data.

#include "wiper/engine/methods/CWipeMethod.h"

class CNavsoRllWrite : public CWipeMethod {
public:
    CNavsoRllWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
