#pragma once
// The results window's trace of its methods in the debug log.

#include "recovery/engine/DebugBox.h"

#include <QString>

// Logs "TMainForm.<name>" now and the same followed by " done" when it goes out of scope.
class MethodLog : public LoggedCall {
public:
    explicit MethodLog(const char* name)
        : LoggedCall(QStringLiteral("TMainForm.") + QLatin1String(name)) {}
};
