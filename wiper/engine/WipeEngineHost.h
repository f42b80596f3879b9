#pragma once
// What the deletion engine needs of the windows around it: the Output panel, the browser, and
// the dialogs a wipe shows. Implemented by the wiping program's windows; tests give a fake.
//
// Threads: see each operation.
#include <QString>

class WipeEngineHost {
public:
    virtual ~WipeEngineHost() = default;
    // One line in the Output panel; any thread (the implementation posts to the GUI thread).
    virtual void ShowOutputLine(const QString& line) = 0;
    // Relists the browser window the wipe was started from; any thread.
    virtual void RefreshBrowser() = 0;
    // Enables or disables the commands that start a wipe; any thread.
    virtual void EnableWipeCommands(bool enable) = 0;
};
