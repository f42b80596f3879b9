/*
 * Random pass, rewind, zero pass; the chain stops at the first call that fails.
 */
#include "wiper/engine/methods/CRandomZeroWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

// Nominal 2 passes and time factor 3.
CRandomZeroWrite::CRandomZeroWrite()
    : CWipeMethod(IDS_RANDOM_ZERO_WRITE, IDS_RANDOM_ZERO_WRITE_DESC, 2, Medium, 3) {}

bool CRandomZeroWrite::WritePasses(PassSequence& passes) {
    return passes.random(1) && passes.rewind() && passes.zero(2);
}
