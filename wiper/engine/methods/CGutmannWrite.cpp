/*
 * Writes the 35 Gutmann passes through one PassSequence, adding m_nPassOffset to every pass number
 * so a subclass can put its own passes first. Every pass but the last is followed by a rewind.
 * WritePatternTriple rewinds only between its own three passes, so each caller rewinds after it.
 */
#include "wiper/engine/methods/CGutmannWrite.h"

#include "wiper/engine/passes/PassSequence.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

CGutmannWrite::CGutmannWrite()
    : CWipeMethod(IDS_GUTMANN_WRITE, IDS_GUTMANN_WRITE_DESC, 35, High, 38) {}

// Lets a subclass reuse this sequence under its own name, pass count, level and time factor.
CGutmannWrite::CGutmannWrite(int nameId, int descriptionId, int passes, SecurityLevel level,
                             int timeFactor)
    : CWipeMethod(nameId, descriptionId, passes, level, timeFactor) {}

bool CGutmannWrite::WritePatternTriple(PassSequence& passes,
                                       const std::array<std::uint8_t, 3>& pattern, int firstPass) {
    for (int i = 0; i < 3; ++i) {
        // Rotation left by i: for 92 49 24, i = 1 gives 49 24 92 and i = 2 gives 24 92 49.
        const std::uint8_t rotated[] = {pattern[i % 3], pattern[(i + 1) % 3], pattern[(i + 2) % 3]};
        if (!passes.write(firstPass + i + m_nPassOffset, PassKind::Pattern, 3, rotated) ||
            (i < 2 && !passes.rewind()))
            return false;
    }
    return true;
}

bool CGutmannWrite::WritePasses(PassSequence& passes) {
    static const std::uint8_t v55[] = {0x55};
    static const std::uint8_t vAA[] = {0xAA};
    const int o = m_nPassOffset;
    for (int pass = 1; pass <= 4; ++pass)
        if (!passes.random(pass + o) || !passes.rewind())
            return false;
    if (!passes.write(5 + o, PassKind::Value55, 1, v55) || !passes.rewind() ||
        !passes.write(6 + o, PassKind::ValueAA, 1, vAA) || !passes.rewind() ||
        !WritePatternTriple(passes, {0x92, 0x49, 0x24}, 7) || !passes.rewind())
        return false;
    // i × 0x11 runs 0x00, 0x11 … 0xFF for i = 0 to 15, written as passes 10 to 25.
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t value[] = {static_cast<std::uint8_t>(i * 0x11)};
        if (!passes.write(10 + i + o, PassKind::SingleByte, 1, value, value[0]) || !passes.rewind())
            return false;
    }
    if (!WritePatternTriple(passes, {0x92, 0x49, 0x24}, 26) || !passes.rewind() ||
        !WritePatternTriple(passes, {0x6D, 0xB6, 0xDB}, 29) || !passes.rewind())
        return false;
    for (int pass = 32; pass <= 35; ++pass)
        if (!passes.random(pass + o) || (pass < 35 && !passes.rewind()))
            return false;
    return true;
}
