/*
 * Three passes, zeros, 0xFF and random, chained so a failure ends the sequence.
 */
#include "wiper/engine/methods/CDodWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

// Time factor 4: at 30 ms per MB the estimate is 40 ms.
CDodWrite::CDodWrite() : CWipeMethod(IDS_DOD_WRITE, IDS_DOD_WRITE_DESC, 3, Medium, 4) {}

bool CDodWrite::WritePasses(PassSequence& passes) {
    return passes.zero(1) && passes.rewind() && passes.ones(2) && passes.rewind() &&
           passes.random(3);
}
