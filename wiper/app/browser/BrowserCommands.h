#pragma once
// The commands of a browser window: Delete (the selection with the method of this run or the
// default), Custom Delete (a method chosen first), Select Delete Type, the log commands, the
// free-space and whole-drive wipes, the sector viewer, the file search and the help page.
// GUI thread. The view decides which commands are enabled while a wipe runs.

#include <QString>
#include <functional>
#include <memory>

class CDorvaneView;
class CWipeEngine;
struct SessionMethod;
namespace platform {
class Profile;
}

class BrowserCommands {
public:
    // What the commands reach beyond the view; everything borrowed lives as long as the program.
    struct Services {
        platform::Profile& profile;
        SessionMethod& session;
        // The application's engine: method names and the default method.
        CWipeEngine& appEngine;
        // A new engine for one Delete request, connected to the windows.
        std::function<std::unique_ptr<CWipeEngine>()> newEngine;
        // The private folder of the write-speed probe.
        QString probeFolder;
        // The folder of the program file (help pages lie beside it).
        QString programFolder;
        // The folder the browser window lists (the document's path).
        std::function<QString()> currentFolder;
        // The drive selection: 0 wipes the free space of the chosen drive, 1 the whole drive.
        // None: the command does nothing.
        std::function<void(int mode)> selectDrive;
        // Opens a sector viewer for a drive root; none: the command does nothing.
        std::function<void(const QString& root)> openDiskViewer;
        // Minimises the main window (once the file search has opened).
        std::function<void()> minimiseMainWindow;
    };

    BrowserCommands(CDorvaneView& view, Services services);

    void OnDelete();
    // Custom Delete: the method dialog first.
    void OnCustomDelete();
    // Select Delete Type: the method dialog only; it stores the choice itself.
    void OnSelectDeleteType();
    // False when nothing was started because nothing is selected or the dialog was cancelled.
    bool DoDelete(bool chooseMethod);
    void OnFindFiles();
    void OnChooseLog();
    void OnViewLog();
    void OnClearLog();
    void OnWipeFreeSpace();
    void OnWipeDrive();
    void OnDiskViewer();
    void OnHelp();

private:
    // Opens a file or folder with the desktop's application; false, with a message, when none
    // could be started.
    bool OpenWithDesktop(const QString& path);

    CDorvaneView& m_view;
    Services m_services;
};
