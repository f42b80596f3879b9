/*
 * Four passes alternating zeros and 0xFF, rewound between them; && ends the sequence at the first
 * failed pass or rewind.
 */
#include "wiper/engine/methods/CBitToggleWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

// Time factor 4 over 3 passes: the estimate is 4 × write time / 3 per MB.
CBitToggleWrite::CBitToggleWrite()
    : CWipeMethod(IDS_BIT_TOGGLE_WRITE, IDS_BIT_TOGGLE_WRITE_DESC, 4, Medium, 4) {}

bool CBitToggleWrite::WritePasses(PassSequence& passes) {
    return passes.zero(1) && passes.rewind() && passes.ones(2) && passes.rewind() &&
           passes.zero(3) && passes.rewind() && passes.ones(4);
}
