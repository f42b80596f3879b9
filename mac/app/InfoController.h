#pragma once
// The format-help window: shows the help page "formathelp.html" of the program's language
// beside the program and starts the desktop's disk utility for formatting a medium.

#include "mac/app/InfoWindow.h"

#include <functional>
#include <memory>

class InfoController {
public:
    InfoController();
    ~InfoController();
    InfoController(const InfoController&) = delete;
    InfoController& operator=(const InfoController&) = delete;

    // Shows the page (an empty window when it cannot be read) and brings the window up.
    void showText();
    void closeClick();
    void FormatClick();

    InfoWindow* window() const { return window_.get(); }

    // Starts the disk utility; true when it was started. Tests put their own.
    using Launcher = std::function<bool()>;
    void setDiskUtilityLauncher(Launcher launcher) { launchDiskUtility_ = std::move(launcher); }

private:
    std::unique_ptr<InfoWindow> window_;
    Launcher launchDiskUtility_;
};

// The folder of the format help beside the program, without a trailing '/': the one of the
// program's language ("<language>.lproj/FormatHelp") when it holds the page, else
// "FormatHelp".
QString FormatHelpFolder();
