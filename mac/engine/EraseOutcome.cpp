/*
 * Chooses one of four status lines, checked in order: cancelled, sectors skipped, flush failed,
 * complete. Each is formatted with counts from the run and the medium's name.
 */
#include "mac/engine/EraseOutcome.h"

#include "mac/engine/EraseRun.h"
#include "mac/engine/Lang.h"

namespace mac {

QString eraseOutcomeText(const QString& name, const EraseRun& run, bool flushed) {
    if (!run.done()) {
        // Skipped sectors before the position were left as they were, so they are not counted as
        // overwritten: position 1000 with 3 skipped gives 997.
        const std::uint64_t written = run.position() - run.skippedSectors();
        return MacText(
                   "Erase cancelled: %1 of %2 sectors of '%3' were overwritten with zeros; the "
                   "others still hold their data.")
            .arg(written)
            .arg(run.totalSectors())
            .arg(name);
    }
    if (run.skippedSectors() > 0)
        return MacText(
                   "Erase ended: %1 of %2 sectors of '%3' could not be written and still hold "
                   "their old data.")
            .arg(run.skippedSectors())
            .arg(run.totalSectors())
            .arg(name);
    if (!flushed)
        return MacText("Erase ended, but the zeros written could not be confirmed on '%1'.")
            .arg(name);
    return MacText("Erase complete: every sector of '%1' now holds zeros.").arg(name);
}

}  // namespace mac
