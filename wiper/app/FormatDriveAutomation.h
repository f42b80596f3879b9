#pragma once
// Quick-formats a removable volume before it is wiped whole: opens the program's format window
// for the volume and drives it as a single-purpose "Wipe Drive" window (retitled, only the
// needed controls shown, label filled in, its own questions answered), then closes it when the
// format has ended.
//
// Threads: GUI thread; one format at a time.

#include <QString>

class QWidget;

class FormatDriveAutomation {
public:
    enum Result { Formatted = 1, Failed = 2, NotSupported = 3 };

    FormatDriveAutomation() = default;

    // Formats the volume mounted at root (quick: only the file system's structures are written)
    // with the label (at most 11 characters): Formatted, Failed (also when cancelled or refused)
    // or NotSupported (no formatting tool for the volume's file system).
    int FormatDrive(QWidget* owner, const QString& root, bool quick, const QString& label);
};
