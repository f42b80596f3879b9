/*
 * Writes as many random passes as were set, rewinding between them but not after the last.
 */
#include "wiper/engine/methods/CRandomWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CRandomWrite::CRandomWrite() : CWipeMethod(IDS_RANDOM_WRITE, IDS_RANDOM_WRITE_DESC, 2, Medium, 3) {}

bool CRandomWrite::WritePasses(PassSequence& passes) {
    // A count below 1 writes nothing; a failed result naming the count is recorded instead.
    if (m_nRandomPasses < 1)
        return passes.record(PassResult::failed(
            QStringLiteral("Random Write has %1 passes to write").arg(m_nRandomPasses)));
    // With 3 passes: random 1, rewind, random 2, rewind, random 3.
    for (int pass = 1; pass <= m_nRandomPasses; ++pass)
        if (!passes.random(pass) || (pass < m_nRandomPasses && !passes.rewind()))
            return false;
    return true;
}
