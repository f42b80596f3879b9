#include "recovery/app/QtShellOpen.h"

#include "platform/Shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

// The file is handed over as a file: address, so that nothing of its name is ever read as a
// command or an option; the desktop starts its default application.
bool openFile(const QString& file, const QString&, const QString&, int) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

bool openUrl(const QUrl& address) {
    return QDesktopServices::openUrl(address);
}

}  // namespace

ScopedQtShellOpenHandlers::ScopedQtShellOpenHandlers() {
    if (platform::OpenFileHandler previous = platform::setOpenFileHandler(openFile))
        platform::setOpenFileHandler(std::move(previous));
    else
        fileHandlerInstalled_ = true;
    if (platform::OpenUrlHandler previous = platform::setOpenUrlHandler(openUrl))
        platform::setOpenUrlHandler(std::move(previous));
    else
        urlHandlerInstalled_ = true;
}

ScopedQtShellOpenHandlers::~ScopedQtShellOpenHandlers() {
    if (fileHandlerInstalled_)
        platform::setOpenFileHandler({});
    if (urlHandlerInstalled_)
        platform::setOpenUrlHandler({});
}
