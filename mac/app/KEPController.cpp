/*
 * Holds the application's windows and routes the menu, the start window and the drive dialog to
 * them. The constructor only builds and wires the menu and the format help window. awakeFromNib
 * does the rest of startup in order: memory and system checks, the device list, the options with
 * their defaults, then the scan, wipe and start windows. showOptions and showActionWindow do
 * nothing before that, and startScan and startWipe need the windows it creates. setCurrDevice
 * keeps the device the drive dialog reports.
 */
#include "mac/app/KEPController.h"

#include "mac/app/ActionController.h"
#include "mac/app/InfoController.h"
#include "mac/app/MainController.h"
#include "mac/app/MainMenu.h"
#include "mac/app/OptionsController.h"
#include "mac/app/SplashController.h"
#include "mac/app/TranslateStrings.h"
#include "mac/app/WipeController.h"
#include "mac/engine/AlertPanel.h"
#include "mac/engine/GDeviceList.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/Lang.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/StartupChecks.h"
#include "platform/desktop/Shell.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>

KEPController::KEPController(SplashController* splash, platform::CatalogueRoots roots)
    : oMenu(std::make_unique<MainMenu>()),
      myInfoWindow(std::make_unique<InfoController>()),
      splashWindow(splash),
      roots_(std::move(roots)) {
    // The menu is translated here, before it is handed to the start window.
    translateStrings(oMenu.get());
    QObject::connect(oMenu->optionsItem, &QAction::triggered, [this] { showOptions(); });
    QObject::connect(oMenu->quitItem, &QAction::triggered, [] { QCoreApplication::quit(); });
    QObject::connect(oMenu->helpItem, &QAction::triggered, [this] { showHelp(); });
    QObject::connect(oMenu->formatHelpItem, &QAction::triggered, [this] { showFormatHelp(); });
}

KEPController::~KEPController() = default;

// There may be no splash; then nothing is closed. Startup may ask more than once.
void KEPController::closeSplash() {
    if (splashWindow)
        splashWindow->close();
}

void KEPController::awakeFromNib() {
    MacLog(QStringLiteral("awakeFromNib"));
    MacLog(RealMemoryLine(PhysicalMemoryBytes()));

    const SystemVersionCheck version = CheckSystemVersion(SystemVersionValue());
    if (!version.logLine.isEmpty())
        MacLog(version.logLine);
    if (version.tooOld) {
        MacLog(QStringLiteral(
            "This program was developed for Mac OS X 10.1 or higher. If you experience "
            "problems using this software, consider to upgrade!"));
        // The splash goes before the alert, which waits for the user.
        closeSplash();
        RunAlertPanel({MacText("Your Mac OS Version..."),
                       MacText("You are using Mac OS version %1. The program was developed for "
                               "Mac OS X 10.1 or higher. If you experience problems using this "
                               "software, consider to upgrade!")
                           .arg(version.versionText),
                       {MacText("OK")}});
    }

    devList = std::make_unique<mac::GDeviceList>(roots_);

    optionsWindow = std::make_unique<OptionsController>();
    // The defaults are set before load, which runs later.
    optionsWindow->setDestination(QDir::homePath() + QStringLiteral("/Recovered"));
    optionsWindow->setFileNamePrefix(QStringLiteral("file"));

    closeSplash();
    optionsWindow->load();

    mainWindow = std::make_unique<MainController>(this);
    wipeWindow = std::make_unique<WipeController>(this);
    // The start window takes the menu; release hands over the pointer, and oMenu is empty from
    // then on.
    actionWindow = std::make_unique<ActionController>(this, oMenu.release());

    showActionWindow();
    MacLog(QStringLiteral("Ready - waiting for user activity"));
}

void KEPController::showOptions() {
    if (optionsWindow)
        optionsWindow->show();
}

void KEPController::showActionWindow() {
    if (actionWindow)
        actionWindow->show();
}

void KEPController::showHelp() {
    const QString page = FormatHelpFolder() + QStringLiteral("/formathelp.html");
    // Example: a missing page gives kShellErrorFileNotFound and the missing-page alert. Any other
    // failure code gets the alert about starting a browser.
    switch (platform::openWithDefaultApplication(page, {}, {}, 1)) {
        case platform::kShellSuccess:
            return;
        case platform::kShellErrorFileNotFound:
            RunAlertPanel({MacText("Help not available"),
                           MacText("The help page '%1' is missing.").arg(page),
                           {MacText("OK")}});
            return;
        default:
            RunAlertPanel({MacText("Help not available"),
                           MacText("No web browser could be started to show the help page '%1'. "
                                   "Open it with a web browser of your choice.")
                               .arg(page),
                           {MacText("OK")}});
            return;
    }
}

void KEPController::showFormatHelp() {
    myInfoWindow->showText();
}

// mainWindow and wipeWindow exist only after awakeFromNib. This is reached from the start window,
// which is created after them.
void KEPController::startScan() {
    mainWindow->show();
    mainWindow->StartScan();
}

void KEPController::startWipe() {
    wipeWindow->show();
    wipeWindow->WipeClick();
}

void KEPController::setCurrDevice(std::shared_ptr<mac::GStorageDevice> device) {
    currDev = std::move(device);
    MacLog(QStringLiteral("KEPController setCurrDevice"));
    // A null device is stored too, clearing the current one; only a real device gets logged.
    if (!currDev)
        return;
    MacLog(QStringLiteral("Drive selected: %1").arg(QString::fromStdString(currDev->name())));
    MacLog(QStringLiteral("Drive BSD device path: %1")
               .arg(QString::fromStdString(currDev->filePath())));
    MacLog(QStringLiteral("BytesPerSector: %1, TotalSec: %2, type: %3")
               .arg(currDev->bytesPerSector())
               .arg(currDev->totalSec())
               .arg(currDev->type()));
}

bool KEPController::applicationShouldTerminate() {
    MacLog(QStringLiteral("applicationShouldTerminate..."));
    // Termination is never refused.
    return true;
}

void KEPController::applicationWillFinishLaunching() {
    MacLog(QStringLiteral("applicationWillFinishLaunching"));
}

void KEPController::applicationDidFinishLaunching() {
    MacLog(QStringLiteral("applicationDidFinishLaunching"));
    closeSplash();
}
