/*
 * Reports NotSupported for every volume, leaving the volume untouched.
 */
#include "wiper/app/FormatDriveAutomation.h"

int FormatDriveAutomation::FormatDrive(QWidget* owner, const QString& root, bool quick,
                                       const QString& label) {
    (void)owner;
    (void)root;
    (void)quick;
    (void)label;
    return NotSupported;
}
