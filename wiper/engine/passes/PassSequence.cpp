/*
 * Runs the passes of one wipe in order over one file and keeps their outcome. Each pass call first
 * checks the stored result, shows its texts, then hands mode and pattern to WritePass and records
 * what comes back.
 */
#include "wiper/engine/passes/PassSequence.h"

#include "wiper/engine/passes/WritePass.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

PassSequence::PassSequence(PassLease& lease, WipeFile& file, std::uint64_t size, QString label,
                           const PassContext& context, int total)
    : lease_(lease),
      file_(file),
      size_(size),
      label_(std::move(label)),
      context_(context),
      total_(total) {}

// Only the first failure or stop is kept: a Failed followed by a Stopped still reads as Failed.
// The return says whether the sequence may go on.
bool PassSequence::record(PassResult result) {
    if (result_.done())
        result_ = std::move(result);
    return result_.done();
}

bool PassSequence::write(int number, PassKind kind, int mode, std::span<const std::uint8_t> pattern,
                         std::uint8_t shownByte) {
    if (!result_.done())
        return false;
    ShowPassTexts(context_, kind, number, total_, label_, shownByte);
    return record(WritePass(lease_, pattern, mode, file_, size_, context_));
}

// Mode 1 with this one byte: WritePass fills the whole pass buffer with it.
bool PassSequence::zero(int number) {
    static const std::uint8_t zero[] = {0x00};
    return write(number, PassKind::Zero, 1, zero);
}

bool PassSequence::ones(int number) {
    static const std::uint8_t ones[] = {0xFF};
    return write(number, PassKind::Ones, 1, ones);
}

bool PassSequence::random(int number) {
    return write(number, PassKind::Random, 0, {});
}

bool PassSequence::randomConstant(int number) {
    if (!result_.done())
        return false;
    // The lease is checked before random() is used, since random() asserts that the lease is held.
    if (!lease_.held())
        return record(
            PassResult::failed(QStringLiteral("The pass buffer is in use by another wipe")));
    lease_.random().seed(context_.seconds());
    // Only the low byte of the first draw after seeding is used, so two such passes started in the
    // same second write the same value.
    const std::uint8_t value[] = {static_cast<std::uint8_t>(lease_.random().next() & 0xFF)};
    return write(number, PassKind::RandomConstant, 1, value);
}

bool PassSequence::rewind() {
    if (!result_.done())
        return false;
    // A failed seek ends the sequence, with the file's reason placed in the rewind text.
    if (file_.seek(0))
        return true;
    return record(PassResult::failed(
        skarvel::FormatResString(skarvel::res::IDS_PASS_REWIND_FAILED, {file_.lastError()})));
}
