#pragma once
// Quick-formats a removable volume before it is wiped whole: opens the program's format window
// for the volume and drives it as a single-purpose "Wipe Drive" window (retitled, only the
// needed controls shown, label filled in, its own questions answered), then closes it when the
// format has ended.
//
// The window is driven through an event filter on the application: it recognises only the
// format window this call opened and the confirmation and completion boxes of that window, and
// answers those two; every other window and box is left alone, and so is the window's error box
// (its reason is for the user to read). The format window runs modally inside FormatDrive; the
// user starts the format with Start (the window says so).
//
// Threads: GUI thread; one format at a time (the state is module-wide).

#include <QString>

#include "platform/devices/RemovableVolumes.h"

class QWidget;

class FormatDriveAutomation {
public:
    enum Result { Formatted = 1, Failed = 2, NotSupported = 3 };

    // Empties the requested label and forgets volumes given before.
    FormatDriveAutomation();

    // The volumes of a look just made, in which the next FormatDrive finds its volume (the look
    // at the machine may take a while); without them FormatDrive looks itself.
    void SetVolumes(platform::RemovableVolumes volumes);

    // Formats the volume mounted at root (quick: only the file system's structures are written)
    // with the label (at most 11 characters): Formatted, Failed (also when cancelled or refused)
    // or NotSupported (no formatting tool for the volume's file system).
    int FormatDrive(QWidget* owner, const QString& root, bool quick, const QString& label);

    // The user interface is Japanese: the added texts get a font for it.
    void SetJapaneseUI(bool japanese);
};
