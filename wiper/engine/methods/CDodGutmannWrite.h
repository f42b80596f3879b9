#pragma once
// Zeros, 0xFF and random data as passes 1 to 3 of 38, then the Gutmann sequence as 4 to 38.

#include "wiper/engine/methods/CGutmannWrite.h"

class CDodGutmannWrite : public CGutmannWrite {
public:
    CDodGutmannWrite();

protected:
    bool WritePasses(PassSequence& passes) override;
};
