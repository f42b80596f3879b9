#pragma once
// The passes of one wipe as a method runs them: each call shows the pass texts and writes the
// pass over the whole size from the start position, rewind moves back to the start of the data.
// Every call returns false once a pass has failed or the wipe was stopped, so that a method's
// sequence ends at its first failure; result() then tells what happened.

#include <QString>
#include <cstdint>
#include <span>

#include "wiper/engine/passes/PassContext.h"
#include "wiper/engine/passes/PassKind.h"
#include "wiper/engine/passes/PassLease.h"
#include "wiper/engine/passes/PassResult.h"
#include "wiper/engine/passes/WipeFile.h"

class PassSequence {
public:
    PassSequence(PassLease& lease, WipeFile& file, std::uint64_t size, QString label,
                 const PassContext& context, int total);

    // Pass number of the total with the kind's texts, written in the mode with the pattern.
    bool write(int number, PassKind kind, int mode, std::span<const std::uint8_t> pattern,
               std::uint8_t shownByte = 0);
    bool zero(int number);
    bool ones(int number);
    bool random(int number);
    // One byte value drawn from the generator, seeded with the current second, over the size.
    bool randomConstant(int number);
    bool rewind();
    // Records the outcome of a pass written another way; false unless it is done.
    bool record(PassResult result);

    const PassResult& result() const { return result_; }
    PassLease& lease() { return lease_; }
    WipeFile& file() { return file_; }
    std::uint64_t size() const { return size_; }
    const QString& label() const { return label_; }
    const PassContext& context() const { return context_; }
    int total() const { return total_; }

private:
    PassLease& lease_;
    WipeFile& file_;
    std::uint64_t size_;
    QString label_;
    const PassContext& context_;
    int total_;
    PassResult result_;
};
