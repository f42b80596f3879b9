#pragma once
// The application object of the wiping program: start-up, the long-lived engine and log, the
// language, and the method chosen for the current run (the SessionMethod members).
// GUI thread.
#include <memory>

#include "wiper/engine/SessionMethod.h"

class CWipeEngine;
class CDeleteLog;

class CDorvaneApp : public SessionMethod {
public:
    // The application's own engine: source of the method names and of the default method.
    CWipeEngine* GetEngine() const { return m_pEngine.get(); }
    CDeleteLog* GetLog() const { return m_pLog.get(); }
    bool IsJapaneseUI() const { return m_nLanguage == 7000; }

    int m_nLanguage = 1000;

protected:
    std::unique_ptr<CWipeEngine> m_pEngine;
    std::unique_ptr<CDeleteLog> m_pLog;
};
