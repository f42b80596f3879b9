/*
 * One partial zero pass through ZeroAndSkip; CSuperFastZeroWrite differs only in passing 65536
 * instead of 32768.
 */
#include "wiper/engine/methods/CFastZeroWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/engine/passes/ZeroAndSkip.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CFastZeroWrite::CFastZeroWrite()
    : CWipeMethod(IDS_FAST_ZERO_WRITE, IDS_FAST_ZERO_WRITE_DESC, 1, Low, 1) {}

bool CFastZeroWrite::WritePasses(PassSequence& passes) {
    return ZeroAndSkip(passes, 32768);
}
