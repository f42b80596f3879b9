#pragma once
// The open-file and save-file dialogs. Engine code asks through here; the GUI installs a handler
// that shows a real dialog, tests and headless tools install one that answers with a path of their
// own. Without a handler the request is written to standard error and answered as cancelled.
//
// Threads: GUI thread only, for asking and for installing a handler; no worker calls it.

#include <QString>
#include <functional>
#include <optional>

namespace platform {

struct FileDialogRequest {
    QString title;
    // Pairs of description and pattern separated by '|', e.g. "Images (*.*)|*.*".
    QString filter;
    // The folder the dialog starts in; empty: the dialog's own choice.
    QString directory = {};
    // A save dialog: the user may also name a file that does not exist yet. An existing file
    // is chosen without a question; the caller decides what becomes of it.
    bool save = false;
};

// The chosen path, or nothing when the user cancelled.
using FileDialogHandler = std::function<std::optional<QString>(const FileDialogRequest&)>;

std::optional<QString> showOpenFileDialog(const FileDialogRequest& request);
// The same request as a save dialog (its save flag set).
std::optional<QString> showSaveFileDialog(FileDialogRequest request);

// Installs a handler and returns the previous one (an empty function means none).
FileDialogHandler setFileDialogHandler(FileDialogHandler handler);

// Restores the previous handler when it goes out of scope.
class ScopedFileDialogHandler {
public:
    explicit ScopedFileDialogHandler(FileDialogHandler handler)
        : previous_(setFileDialogHandler(std::move(handler))) {}
    ~ScopedFileDialogHandler() { setFileDialogHandler(std::move(previous_)); }
    ScopedFileDialogHandler(const ScopedFileDialogHandler&) = delete;
    ScopedFileDialogHandler& operator=(const ScopedFileDialogHandler&) = delete;

private:
    FileDialogHandler previous_;
};

}  // namespace platform
