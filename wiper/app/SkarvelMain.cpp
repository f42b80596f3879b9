#include "wiper/app/SkarvelMain.h"

#include <QApplication>

#include "platform/qt/QtPrompt.h"
#include "wiper/app/CDorvaneApp.h"

int RunTembrixSkarvel(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    ScopedQtPromptHandler prompts;
    CDorvaneApp theApp;
    int exitCode = 0;
    if (theApp.InitInstance())
        exitCode = QApplication::exec();
    return theApp.ExitInstance(exitCode);
}
