/*
 * Finds the format help page for the program's language, shows it in the help window, and on
 * request starts the disk utility, telling the user when it cannot be started. The launcher is a
 * replaceable function, and its result alone decides between returning quietly and showing the
 * alert.
 */
#include "mac/app/InfoController.h"

#include "mac/app/TranslateStrings.h"
#include "mac/engine/AlertPanel.h"
#include "mac/engine/Lang.h"
#include "mac/engine/MacLog.h"
#include "platform/base/ProgramPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

QString FormatHelpFolder() {
    const QString program = QString::fromStdString(platform::programFolder());
    // The page of the program's language where one ships, else the English one.
    const QString language = Lang::sharedInstance().language();
    // With no language set, or no page in that language's folder, the plain FormatHelp folder is
    // returned without checking that it holds the page.
    if (!language.isEmpty()) {
        const QString translated = program + language + QStringLiteral(".lproj/FormatHelp");
        if (QFileInfo(translated + QStringLiteral("/formathelp.html")).isFile())
            return translated;
    }
    return program + QStringLiteral("FormatHelp");
}

InfoController::InfoController() : window_(std::make_unique<InfoWindow>()) {
    translateStrings(window_.get());
    // The desktop's disk utility, found by its program name on the search path.
    launchDiskUtility_ = [] { return QProcess::startDetached(QStringLiteral("gnome-disks"), {}); };
    QObject::connect(window_->closeButton, &QPushButton::clicked, [this] { closeClick(); });
    QObject::connect(window_->formatButton, &QPushButton::clicked, [this] { FormatClick(); });
}

InfoController::~InfoController() = default;

void InfoController::showText() {
    const QString folder = FormatHelpFolder();
    const QString path = QStringLiteral("%1/formathelp.html").arg(folder);
    MacLog(path);
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // The search path and base URL let relative images and links in the page resolve inside
        // its folder.
        window_->oInfos->setSearchPaths({folder});
        window_->oInfos->document()->setBaseUrl(QUrl::fromLocalFile(folder + QLatin1Char('/')));
        window_->oInfos->setHtml(QString::fromUtf8(file.readAll()));
    } else {
        MacLog(QStringLiteral("error displaying HTML data: htmlData=nil"));
        window_->oInfos->clear();
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void InfoController::closeClick() {
    // Hiding keeps the window and its page for the next showText.
    window_->hide();
}

void InfoController::FormatClick() {
    MacLog(QStringLiteral("Launching Disk Utility..."));
    // An empty launcher counts as a failure and also shows the alert.
    if (launchDiskUtility_ && launchDiskUtility_())
        return;
    RunAlertPanel({MacText("Cannot format..."),
                   MacText("Could not launch formatting utility: %1").arg(MacText("Disk Utility")),
                   {MacText("OK")}});
}
