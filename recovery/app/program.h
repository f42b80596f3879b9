#pragma once
// The start of tembrix: unit set-up, command-line switches, debug log, forms, language and the
// message loop.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The usage box of the "/?" switch.
inline const char* const kUsageCaption = "Command line options";
inline const char* const kUsageText =
    "Usage:    Tembrix.exe [option1] [option2] ... [option n]\r\nExample:  Tembrix.exe "
    "LANGREMOVE\r\n\nLANGREMOVE\t Remove languagebaseid in registry path\r\nDEBUG\t activate "
    "debug box and write debug file\r\n";

enum class TCommandLineResult {
    Continue,       // go on with the start
    EndProgram,     // "/?" or LANGREMOVE did their work: end with exit code 0
    EndWithFailure  // LANGREMOVE could not remove the key (the user was told): exit code 1
};

// Handles the switches of the parameters (the program name not included) and opens the debug
// log unless NODEBUG was given. Needs the version texts, the translation object and DebugOutput.
TCommandLineResult HandleCommandLine(const QStringList& params);

// What a test may change about a run.
struct TRunHooks {
    QString programFile;                        // the program's own file; empty: the executable
    std::function<void(QWidget*)> formCreated;  // after each start-up form is created
    std::function<void()> beforeMessageLoop;    // right before the loop (may quit it)
    bool runMessageLoop = true;
};

// The whole program: returns its exit code. Uses the running application object when there is
// one, else creates it from argc and argv.
int RunTembrix(int argc, char** argv, const TRunHooks& hooks = {});
