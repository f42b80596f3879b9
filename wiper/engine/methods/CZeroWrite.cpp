/*
 * One zero pass; nominal pass count and time factor both 1, level Low.
 */
#include "wiper/engine/methods/CZeroWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CZeroWrite::CZeroWrite() : CWipeMethod(IDS_ZERO_WRITE, IDS_ZERO_WRITE_DESC, 1, Low, 1) {}

bool CZeroWrite::WritePasses(PassSequence& passes) {
    return passes.zero(1);
}
