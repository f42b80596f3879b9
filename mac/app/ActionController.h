#pragma once
// The start window: the four actions, the options and the help. Each action lets the user
// choose a medium in the drive dialog and then starts the scan of the chosen kind or the erase.

#include "mac/app/ActionWindow.h"

#include <memory>

class KEPController;
class QMenuBar;

class ActionController {
public:
    // Builds and translates the window; the main menu (when given) goes into it.
    ActionController(KEPController* control, QMenuBar* mainMenu);
    ~ActionController();
    ActionController(const ActionController&) = delete;
    ActionController& operator=(const ActionController&) = delete;

    void show();
    void recoverPhotosClick();
    void recoverVideosClick();
    void recoverFilesClick();
    void eraseMediaClick();
    void optionsClick();
    void getHelpClick();
    // Closing the start window ends the program.
    void windowShouldClose();

    ActionWindow* window() const { return window_.get(); }

    KEPController* KEPControl;

private:
    std::unique_ptr<ActionWindow> window_;

    // The drive dialog, then the scan of scanType (0 photos, 1 videos, 2 files) or, with -1,
    // the erase.
    void runAction(int scanType);
};
