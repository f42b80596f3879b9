#pragma once
// The program entry of the wiping program: every command-line argument is ignored.

#include "platform/qt/QtFileDialog.h"
#include "platform/qt/QtPrompt.h"
#include "platform/qt/QtShellOpen.h"

// What the program shows through the desktop while it runs: message boxes, file dialogs, and
// files and folders opened with the desktop's applications (a failure of such an application is
// reported in a message box). Each handler is installed unless one is already (a test's).
struct SkarvelDesktop {
    SkarvelDesktop();

    ScopedQtPromptHandler prompts;
    ScopedQtFileDialogHandler fileDialogs;
    ScopedQtShellOpenHandlers shellOpeners;
};

int RunTembrixSkarvel(int argc, char** argv);
