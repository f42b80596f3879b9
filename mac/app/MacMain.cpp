#include "mac/app/MacMain.h"

#include "mac/app/KEPController.h"
#include "mac/app/MyApp.h"
#include "mac/app/QtAlertPanel.h"
#include "mac/app/SplashController.h"
#include "mac/engine/Lang.h"
#include "mac/engine/StartupChecks.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Shell.h"

#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

// Files are handed to the desktop as file: addresses, so nothing of a name is read as a
// command or an option.
bool openFile(const QString& file, const QString&, const QString&, int) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void prepare() {
    platform::setOpenFileHandler(openFile);
    Lang::sharedInstance().loadTable(QString::fromStdString(platform::programFolder()),
                                     Lang::userLanguages());
}

// What the standard application start does: load the main menu, which makes the application
// controller, and run.
int runSafe(int argc, char** argv) {
    QApplication app(argc, argv);
    ScopedQtAlertHandler alerts;
    prepare();
    KEPController control(nullptr);
    control.awakeFromNib();
    return QApplication::exec();
}

}  // namespace

int RunTembrixMac(int argc, char** argv) {
    if (IsSafeModeArguments(argc, argv)) {
        std::fputs("Starting in safe mode\n", stderr);
        return runSafe(argc, argv);
    }
    std::fputs("Creating memory autorelease pool\n", stderr);
    std::fputs("Setting exception handling mask\n", stderr);
    std::fputs("Setting delegate to app\n", stderr);
    MyApp app(argc, argv);
    ScopedQtAlertHandler alerts;
    prepare();
    SplashController splash;
    splash.show();
    std::fputs("Loading Nib MainMenu\n", stderr);
    KEPController control(&splash);
    control.awakeFromNib();
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&control] { control.applicationShouldTerminate(); });
    QTimer::singleShot(0, &app, [&control] {
        control.applicationWillFinishLaunching();
        control.applicationDidFinishLaunching();
    });
    std::fputs("Running app and waiting for user activity...\n", stderr);
    QApplication::exec();
    std::fputs("Return from app\n", stderr);
    return 0;
}
