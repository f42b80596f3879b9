/*
 * Two random passes and a final zero pass, rewound between them, stopping at the first failure.
 */
#include "wiper/engine/methods/CRandomRandomZeroWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

// Time factor 4 over 3 passes: the estimate is 4 × write time / 3 per MB.
CRandomRandomZeroWrite::CRandomRandomZeroWrite()
    : CWipeMethod(IDS_RANDOM_RANDOM_ZERO_WRITE, IDS_RANDOM_RANDOM_ZERO_WRITE_DESC, 3, Medium, 4) {}

bool CRandomRandomZeroWrite::WritePasses(PassSequence& passes) {
    return passes.random(1) && passes.rewind() && passes.random(2) && passes.rewind() &&
           passes.zero(3);
}
