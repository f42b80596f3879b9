#pragma once
// The published 35-pass sequence of the Gutmann method in its own order: four random passes,
// 0x55, 0xAA, three rotations of 92 49 24, the sixteen bytes 0x00 to 0xFF in steps of 0x11,
// three rotations of 92 49 24, three of 6D B6 DB, and four random passes. Pass numbers shown are
// the position plus m_nPassOffset.

#include <array>

#include "wiper/engine/methods/CWipeMethod.h"

class CGutmannWrite : public CWipeMethod {
public:
    CGutmannWrite();

    int GetPassOffset() const { return m_nPassOffset; }

protected:
    // For a method built on this sequence, with its own row of the method table.
    CGutmannWrite(int nameId, int descriptionId, int passes, SecurityLevel level, int timeFactor);

    bool WritePasses(PassSequence& passes) override;
    // Three passes from firstPass on: the pattern rotated left by 0, 1 and 2 bytes.
    bool WritePatternTriple(PassSequence& passes, const std::array<std::uint8_t, 3>& pattern,
                            int firstPass);

    std::int32_t m_nPassOffset = 0;
};
