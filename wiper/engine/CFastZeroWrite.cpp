/*
 * A wipe method whose pass sequence is filled entirely by ZeroAndSkip, passing that call's success
 * straight back.
 */
#include "wiper/engine/CFastZeroWrite.h"

#include "wiper/engine/PassSequence.h"
#include "wiper/engine/ZeroAndSkip.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CFastZeroWrite::CFastZeroWrite()
    : CWipeMethod(IDS_FAST_ZERO_WRITE, IDS_FAST_ZERO_WRITE_DESC, 1, Low, 1) {}

bool CFastZeroWrite::WritePasses(PassSequence& passes) {
    return ZeroAndSkip(passes, 32768);
}
