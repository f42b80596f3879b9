#include "mac/app/MacMain.h"

#include "mac/app/KEPController.h"
#include "mac/app/MyApp.h"
#include "mac/app/QtAlertPanel.h"
#include "mac/app/SplashController.h"
#include "mac/engine/Lang.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/StartupChecks.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Shell.h"
#include "platform/qt/QtTranslations.h"

#include <QDesktopServices>
#include <QLocale>
#include <QTimer>
#include <QTranslator>
#include <QUrl>
#include <cstdio>
#include <memory>

namespace {

// Files are handed to the desktop as file: addresses, so nothing of a name is read as a
// command or an option.
bool openFile(const QString& file, const QString&, const QString&, int) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
}

void prepare(QTranslator& qtTexts) {
    platform::setOpenFileHandler(openFile);
    Lang::sharedInstance().loadTable(QString::fromStdString(platform::programFolder()),
                                     Lang::userLanguages());
    InstallQtTexts(qtTexts);
}

// What the standard application start does: load the main menu, which makes the application
// controller, and run.
int runSafe(int argc, char** argv) {
    QApplication app(argc, argv);
    ScopedQtAlertHandler alerts;
    QTranslator qtTexts;
    prepare(qtTexts);
    KEPController control(nullptr);
    control.awakeFromNib();
    return QApplication::exec();
}

}  // namespace

bool InstallQtTexts(QTranslator& qtTexts) {
    const QString language = Lang::sharedInstance().language();
    return !language.isEmpty() && InstallQtTranslations(qtTexts, QLocale(language));
}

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
    QTranslator qtTexts;
    prepare(qtTexts);
    SplashController splash;
    splash.show();
    std::fputs("Loading Nib MainMenu\n", stderr);
    std::unique_ptr<KEPController> control;
    // The alert of a failed start-up is not hidden behind the splash.
    const bool started = MyApp::runGuarded(
        [&] {
            control = std::make_unique<KEPController>(&splash);
            control->awakeFromNib();
        },
        [&splash] { splash.close(); });
    // Without its start window the program has nothing the user could go on with: it ends
    // once the alert has told why.
    if (!started && !(control && control->ready())) {
        MacLog(QStringLiteral("Start-up failed; the program ends"));
        return 1;
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit,
                     [&control] { control->applicationShouldTerminate(); });
    QTimer::singleShot(0, &app, [&control] {
        control->applicationWillFinishLaunching();
        control->applicationDidFinishLaunching();
    });
    std::fputs("Running app and waiting for user activity...\n", stderr);
    QApplication::exec();
    std::fputs("Return from app\n", stderr);
    return 0;
}
