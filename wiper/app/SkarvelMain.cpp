/*
 * Runs the program by creating the Qt application, then the desktop handlers, then the application
 * object, whose InitInstance decides whether the event loop runs at all.
 */
#include "wiper/app/SkarvelMain.h"

#include <QApplication>
#include <QUrl>

#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// An application the desktop started for a file or folder ended with a failure.
void ReportOpenFailure(const QUrl& address) {
    AfxMessageBox(skarvel::FormatResString(skarvel::res::IDS_OPEN_FAILED,
                                           {address.toDisplayString(QUrl::PreferLocalFile)}),
                  platform::PromptButtons::Ok, platform::PromptIcon::Warning);
}

}  // namespace

// ReportOpenFailure becomes the failure callback of the shell-open handlers.
SkarvelDesktop::SkarvelDesktop() : shellOpeners(ReportOpenFailure) {}

int RunTembrixSkarvel(int argc, char** argv) {
    QApplication qtApp(argc, argv);
    // Built after qtApp and destroyed before it, so the handlers live only while the application
    // exists.
    const SkarvelDesktop desktop;
    CDorvaneApp theApp;
    int exitCode = 0;
    // When InitInstance fails, the loop never runs and ExitInstance gets 0.
    if (theApp.InitInstance())
        exitCode = QApplication::exec();
    return theApp.ExitInstance(exitCode);
}
