#pragma once
// The scan window's controller. The application controller creates it at start; the scan
// window, the signature database and the scan itself belong to the scan.

class KEPController;

class MainController {
public:
    explicit MainController(KEPController* control) : KEPControl(control) {}

    // Shows the scan window for the application controller's current device.
    void show() {}
    // Scans the current device into the destination folder of the options.
    void StartScan() {}

    KEPController* KEPControl;
};
