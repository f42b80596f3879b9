#pragma once
// The open-file dialog of the program shown as a Qt dialog. GUI thread only.

#include "platform/desktop/FileDialog.h"

// Shows a modal open-file (or, for a save request, save-file) dialog over the active window;
// nothing when the user cancels.
std::optional<QString> ShowQtOpenFileDialog(const platform::FileDialogRequest& request);

// The Qt form of a filter written as "description|pattern|description|pattern": one entry per
// pair, the pattern in brackets behind the description unless it is there already, and "*.*"
// (every file on the system the filters were written for) as "*".
QString QtFileFilter(const QString& filter);

// Installs ShowQtOpenFileDialog for its lifetime unless a handler is installed already (a
// test's).
class ScopedQtFileDialogHandler {
public:
    ScopedQtFileDialogHandler();
    ~ScopedQtFileDialogHandler();
    ScopedQtFileDialogHandler(const ScopedQtFileDialogHandler&) = delete;
    ScopedQtFileDialogHandler& operator=(const ScopedQtFileDialogHandler&) = delete;

private:
    bool installed_ = false;
};
