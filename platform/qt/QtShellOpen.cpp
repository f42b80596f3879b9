#include "platform/qt/QtShellOpen.h"

#include "platform/desktop/Shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// xdg-open says by its exit code whether an application took the file or address. It runs
// beside the window (it may wait for the application it started), and when it ends with a
// failure the user is told.
bool launch(const QUrl& address, const OpenFailureReport& reportFailure) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return QDesktopServices::openUrl(address);
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(opener);
    // The address form: nothing of a file's name is ever read as an option.
    process->setArguments({address.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process,
                     [process, address, reportFailure](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || code != 0)
                             reportFailure(address);
                     });
    process->start();
    if (process->waitForStarted())
        return true;
    process->deleteLater();
    return false;
}

}  // namespace

ScopedQtShellOpenHandlers::ScopedQtShellOpenHandlers(OpenFailureReport reportFailure) {
    // The file is handed over as a file: address, so that nothing of its name is ever read as a
    // command or an option; the desktop starts its default application.
    auto openFile = [reportFailure](const QString& file, const QString&, const QString&, int) {
        return launch(QUrl::fromLocalFile(file), reportFailure);
    };
    auto openUrl = [reportFailure](const QUrl& address) { return launch(address, reportFailure); };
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
