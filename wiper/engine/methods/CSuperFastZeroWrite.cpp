/*
 * One partial zero pass through ZeroAndSkip with 65536, twice the value CFastZeroWrite passes.
 */
#include "wiper/engine/methods/CSuperFastZeroWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/engine/passes/ZeroAndSkip.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

// Time factor 1: the estimate is write time / 3, rounded down.
CSuperFastZeroWrite::CSuperFastZeroWrite()
    : CWipeMethod(IDS_SUPER_FAST_ZERO_WRITE, IDS_SUPER_FAST_ZERO_WRITE_DESC, 1, Low, 1) {}

bool CSuperFastZeroWrite::WritePasses(PassSequence& passes) {
    return ZeroAndSkip(passes, 65536);
}
