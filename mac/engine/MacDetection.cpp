/*
 * Builds both rule sets from their defaults and sets only the fields this program chooses; each
 * call returns a new value.
 */
#include "mac/engine/MacDetection.h"

#include "mac/engine/MacLog.h"

ImageDetectionRules MacImageDetectionRules() {
    ImageDetectionRules rules;
    rules.soundInVideoScan = true;
    rules.previewAtoms = false;
    rules.tiffWalk.maxEntries = 0;
    rules.tiffWalk.maxStripValues = 0;
    rules.tiffWalk.xmpEnd = false;
    return rules;
}

SignatureDatabaseRules MacSignatureDatabaseRules() {
    SignatureDatabaseRules rules;
    rules.checkMagicLength = false;
    rules.keepDamagedRecords = true;
    rules.computeSizes = false;
    rules.logLoad = true;
    rules.errorCaption = QStringLiteral("Error reading File Signature Database");
    rules.cannotFindText = QStringLiteral("Cannot find File Signature Database: %s!");
    rules.badFormatText = QStringLiteral("File Signature Database: %s has bad format!");
    // The library calls this when a signature's bytes would reach past the buffer; it writes the
    // signature's length and offset and the bytes available as one log line.
    rules.onBufferTooSmall = [](int length, int offset, std::size_t available) {
        MacLog(QStringLiteral("FileSigDB: cannot compare signature - buffer too small, sig.len: "
                              "%1, sig.ofs: %2, bufsz: %3")
                   .arg(length)
                   .arg(offset)
                   .arg(available));
    };
    rules.typing.firstMatchWins = false;
    rules.typing.contentsByName = true;
    rules.typing.compObjAfterWalk = true;
    return rules;
}
