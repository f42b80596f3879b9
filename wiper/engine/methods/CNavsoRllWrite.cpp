/*
 * Three passes: 0xFF, a four-byte pattern repeated, then random data; && ends the sequence at the
 * first failure.
 */
#include "wiper/engine/methods/CNavsoRllWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CNavsoRllWrite::CNavsoRllWrite()
    : CWipeMethod(IDS_NAVSO_RLL_WRITE, IDS_NAVSO_RLL_WRITE_DESC, 3, Medium, 3) {}

bool CNavsoRllWrite::WritePasses(PassSequence& passes) {
    // Static, so one copy serves every call; its length 4 goes with it to write.
    static const std::uint8_t value[] = {0x27, 0xFF, 0xFF, 0xFF};
    return passes.ones(1) && passes.rewind() && passes.write(2, PassKind::NavsoRll, 4, value) &&
           passes.rewind() && passes.random(3);
}
