#pragma once
// The kinds of overwrite pass, each with its status text in file mode (formatted with the file
// or stream path) and in drive mode (formatted with the drive letter alone).

#include <QString>
#include <cstdint>

#include "wiper/engine/passes/PassContext.h"

enum class PassKind {
    Zero,
    Ones,
    Random,
    RandomConstant,
    NavsoMfm,
    NavsoRll,
    Value55,
    ValueAA,
    SingleByte,
    Pattern,
    AlternateZero,
};

// The string ids of a kind's status text in file and in drive mode.
struct PassTextIds {
    int file;
    int drive;
};
PassTextIds passTextIds(PassKind kind);

// The status text of a pass: the file-mode text with the label (the file), or the drive-mode text
// with the label (the volume's mount point); the single-byte kind also shows its byte.
QString passStatusText(PassKind kind, const QString& label, bool driveMode, std::uint8_t byte = 0);

// Sets the pass line "Pass number/total" and the status text when the context has a progress.
void ShowPassTexts(const PassContext& context, PassKind kind, int number, int total,
                   const QString& label, std::uint8_t byte = 0);
