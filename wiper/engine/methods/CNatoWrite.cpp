/*
 * Six alternating passes from one loop, then a repeated random byte as pass 7.
 */
#include "wiper/engine/methods/CNatoWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CNatoWrite::CNatoWrite() : CWipeMethod(IDS_NATO_WRITE, IDS_NATO_WRITE_DESC, 7, High, 6) {}

bool CNatoWrite::WritePasses(PassSequence& passes) {
    // Odd passes write zeros, even ones 0xFF; pass 6 is rewound too, before pass 7.
    for (int pass = 1; pass <= 6; ++pass)
        if (!(pass % 2 ? passes.zero(pass) : passes.ones(pass)) || !passes.rewind())
            return false;
    return passes.randomConstant(7);
}
