/*
 * Routes dialog requests to one installed handler kept in a function-local static; without one,
 * the request is written to standard error and answered as cancelled.
 */
#include "platform/desktop/FileDialog.h"

#include <cstdio>

namespace platform {
namespace {
FileDialogHandler& fileDialogHandler() {
    static FileDialogHandler h;
    return h;
}
}  // namespace

std::optional<QString> showOpenFileDialog(const FileDialogRequest& request) {
    if (fileDialogHandler())
        return fileDialogHandler()(request);
    std::fprintf(stderr, "%s: no file dialog available, treated as cancelled\n",
                 qUtf8Printable(request.title));
    return std::nullopt;
}

std::optional<QString> showSaveFileDialog(FileDialogRequest request) {
    // A save request is the open request with its flag set; the same handler answers both.
    request.save = true;
    return showOpenFileDialog(request);
}

FileDialogHandler setFileDialogHandler(FileDialogHandler h) {
    FileDialogHandler previous = std::move(fileDialogHandler());
    fileDialogHandler() = std::move(h);
    return previous;
}

}  // namespace platform
