#include "recovery/app/QtShellOpen.h"

#include "platform/Shell.h"
#include "recovery/engine/FormatText.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace {

// xdg-open says by its exit code whether an application took the file or address. It runs
// beside the window (it may wait for the application it started), and when it ends with a
// failure the user is told.
bool launch(const QUrl& address) {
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
                     [process, address](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit || code != 0)
                             ReportOpenFailure(address);
                     });
    process->start();
    if (process->waitForStarted())
        return true;
    process->deleteLater();
    return false;
}

// The file is handed over as a file: address, so that nothing of its name is ever read as a
// command or an option; the desktop starts its default application.
bool openFile(const QString& file, const QString&, const QString&, int) {
    return launch(QUrl::fromLocalFile(file));
}

bool openUrl(const QUrl& address) {
    return launch(address);
}

}  // namespace

void ReportOpenFailure(const QUrl& address) {
    const QString text =
        address.isLocalFile()
            ? FormatText(TranslateText(QStringLiteral(
                             "No application is set up to open %s. Save the file and open it "
                             "with a program of your choice.")),
                         {fmtStr(address.toLocalFile())})
            : FormatText(TranslateText(QStringLiteral(
                             "No web browser is set up to open %s. Copy the address into a "
                             "browser of your choice.")),
                         {fmtStr(address.toString())});
    ShowPromptDialog(text, TMsgDlgType::Information, platform::PromptButtons::Ok);
}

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
