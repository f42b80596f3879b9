#pragma once
// The start window: the four actions, the options and the help. The actions need the drive
// dialog and stay disabled until it exists.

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
    void optionsClick();
    void getHelpClick();
    // Closing the start window ends the program.
    void windowShouldClose();

    ActionWindow* window() const { return window_.get(); }

    KEPController* KEPControl;

private:
    std::unique_ptr<ActionWindow> window_;
};
