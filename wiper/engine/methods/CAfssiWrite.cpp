/*
 * Builds a three-pass method as one chain of PassSequence calls, rewinding between passes; the
 * first call that fails ends the chain.
 */
#include "wiper/engine/methods/CAfssiWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CAfssiWrite::CAfssiWrite() : CWipeMethod(IDS_AFSSI_WRITE, IDS_AFSSI_WRITE_DESC, 3, Medium, 3) {}

bool CAfssiWrite::WritePasses(PassSequence& passes) {
    // No rewind follows pass 3.
    return passes.zero(1) && passes.rewind() && passes.ones(2) && passes.rewind() &&
           passes.randomConstant(3);
}
