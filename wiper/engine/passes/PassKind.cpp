/*
 * Maps each pass kind to its pair of status string ids and builds the texts a pass shows before it
 * writes. passStatusText picks the file or drive id and formats it with the label and the byte;
 * ShowPassTexts adds the "number of total" pass line and hands both texts to the progress, if
 * there is one.
 */
#include "wiper/engine/passes/PassKind.h"

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

using namespace skarvel::res;

// Every listed kind returns inside the switch; AlternateZero breaks out to the final return, so
// the function returns on every path.
PassTextIds passTextIds(PassKind kind) {
    switch (kind) {
        case PassKind::Zero:
            return {IDS_FILE_WRITING_ZEROS, IDS_DRIVE_WRITING_ZEROS};
        case PassKind::Ones:
            return {IDS_FILE_WRITING_ONES, IDS_DRIVE_WRITING_ONES};
        case PassKind::Random:
            return {IDS_FILE_WRITING_RANDOM, IDS_DRIVE_WRITING_RANDOM};
        case PassKind::RandomConstant:
            return {IDS_FILE_WRITING_RANDOM_CONSTANT, IDS_DRIVE_WRITING_RANDOM_CONSTANT};
        case PassKind::NavsoMfm:
            return {IDS_FILE_WRITING_NAVSO_MFM, IDS_DRIVE_WRITING_NAVSO_MFM};
        case PassKind::NavsoRll:
            return {IDS_FILE_WRITING_NAVSO_RLL, IDS_DRIVE_WRITING_NAVSO_RLL};
        case PassKind::Value55:
            return {IDS_FILE_WRITING_55, IDS_DRIVE_WRITING_55};
        case PassKind::ValueAA:
            return {IDS_FILE_WRITING_AA, IDS_DRIVE_WRITING_AA};
        case PassKind::SingleByte:
            return {IDS_FILE_WRITING_BYTE, IDS_DRIVE_WRITING_BYTE};
        case PassKind::Pattern:
            return {IDS_FILE_WRITING_PATTERN, IDS_DRIVE_WRITING_PATTERN};
        case PassKind::AlternateZero:
            break;
    }
    return {IDS_FILE_WRITING_ALTERNATE_ZERO, IDS_DRIVE_WRITING_ALTERNATE_ZERO};
}

// The byte is passed as an unsigned number, so it is formatted as a number, not as a character.
QString passStatusText(PassKind kind, const QString& label, bool driveMode, std::uint8_t byte) {
    const PassTextIds ids = passTextIds(kind);
    return skarvel::FormatResString(driveMode ? ids.drive : ids.file,
                                    {label, static_cast<unsigned>(byte)});
}

// In drive mode with an empty driveName the label is shown instead, so the status text never gets
// an empty name.
void ShowPassTexts(const PassContext& context, PassKind kind, int number, int total,
                   const QString& label, std::uint8_t byte) {
    if (!context.progress)
        return;
    context.progress->SetStatusTexts(
        skarvel::FormatResString(IDS_PASS_LINE, {number, total}),
        passStatusText(
            kind, context.driveMode && !context.driveName.isEmpty() ? context.driveName : label,
            context.driveMode, byte));
}
