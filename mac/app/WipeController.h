#pragma once
// The erase window's controller. The application controller creates it at start; the erase
// window and the erase itself belong to the erase.

class KEPController;

class WipeController {
public:
    explicit WipeController(KEPController* control) : KEPControl(control) {}

    // Shows the erase window for the application controller's current device.
    void show() {}

    KEPController* KEPControl;
};
