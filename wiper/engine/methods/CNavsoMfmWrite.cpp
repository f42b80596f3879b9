/*
 * Three passes: 0xFF, a four-byte pattern repeated, then random data; && ends the sequence at the
 * first failure.
 */
#include "wiper/engine/methods/CNavsoMfmWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CNavsoMfmWrite::CNavsoMfmWrite()
    : CWipeMethod(IDS_NAVSO_MFM_WRITE, IDS_NAVSO_MFM_WRITE_DESC, 3, Medium, 3) {}

bool CNavsoMfmWrite::WritePasses(PassSequence& passes) {
    // Static, so one copy serves every call; its length 4 goes with it to write.
    static const std::uint8_t value[] = {0xBF, 0xFF, 0xFF, 0xFF};
    return passes.ones(1) && passes.rewind() && passes.write(2, PassKind::NavsoMfm, 4, value) &&
           passes.rewind() && passes.random(3);
}
