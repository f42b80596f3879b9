#pragma once
// Alert panels of the program shown as Qt message boxes.

#include "mac/engine/AlertPanel.h"

#include <QMessageBox>
#include <memory>

// The box of a request: the program's name as window title, the request's title in bold, the
// message below, the buttons in order, the first the default; the warning or the information
// icon as the request's style says.
std::unique_ptr<QMessageBox> BuildAlertBox(const AlertRequest& request);

// Shows the request modally and answers the index of the chosen button.
int ShowQtAlert(const AlertRequest& request);

// Installs ShowQtAlert for its lifetime unless a handler is installed already (a test's).
class ScopedQtAlertHandler {
public:
    ScopedQtAlertHandler();
    ~ScopedQtAlertHandler();
    ScopedQtAlertHandler(const ScopedQtAlertHandler&) = delete;
    ScopedQtAlertHandler& operator=(const ScopedQtAlertHandler&) = delete;

private:
    bool installed_ = false;
};
