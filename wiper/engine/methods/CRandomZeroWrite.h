/*
 * Declares a two-pass method; only its constructor and passes are its own.
 */
#pragma once
// Random data, then zeros.

#include "wiper/engine/methods/CWipeMethod.h"

class CRandomZeroWrite : public CWipeMethod {
public:
    CRandomZeroWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
