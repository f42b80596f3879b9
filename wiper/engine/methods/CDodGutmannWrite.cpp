/*
 * Writes zeros, 0xFF and random data, rewinds, then runs the inherited Gutmann sequence, numbered
 * from 4 on.
 */
#include "wiper/engine/methods/CDodGutmannWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CDodGutmannWrite::CDodGutmannWrite()
    : CGutmannWrite(IDS_DOD_GUTMANN_WRITE, IDS_DOD_GUTMANN_WRITE_DESC, 38, High, 40) {}

bool CDodGutmannWrite::WritePasses(PassSequence& passes) {
    if (!passes.zero(1) || !passes.rewind() || !passes.ones(2) || !passes.rewind() ||
        !passes.random(3) || !passes.rewind())
        return false;
    // The offset shifts every inherited pass number: Gutmann pass 1 is shown as 4, pass 35 as 38.
    m_nPassOffset = 3;
    return CGutmannWrite::WritePasses(passes);
}
