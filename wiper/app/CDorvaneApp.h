#pragma once
// The application object of the wiping program: start-up, the long-lived engine and log, the
// language, and the method chosen for the current run (the SessionMethod members).
// GUI thread.
#include <QLocale>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "wiper/engine/methods/SessionMethod.h"

class CWipeEngine;
class CDeleteLog;
class CMainFrame;
class QTranslator;
class InstanceGuard;
namespace platform {
class Profile;
}
namespace skarvel {
class LanguageLibrary;
}

class CDorvaneApp : public QObject, public SessionMethod {
public:
    // How long the splash stays on screen at every start.
    static constexpr std::chrono::milliseconds kSplashTime{2000};
    // The name of the single-instance guard (lock file and socket in the runtime folder).
    static constexpr const char* kInstanceName = "One_Mutex_Dorvane";

    CDorvaneApp();
    ~CDorvaneApp() override;
    CDorvaneApp(const CDorvaneApp&) = delete;
    CDorvaneApp& operator=(const CDorvaneApp&) = delete;

    // The start-up: single instance, splash, language, engine, log, main window. False ends the
    // program (see GetExitCode). Needs the application object of Qt.
    bool InitInstance();
    // The shutdown, also after InitInstance returned false: the main window, the engine and the
    // log go, "Instance"/"Running" becomes 0, the language library is unloaded. Returns
    // exitCode, or the failure's code when the start failed.
    int ExitInstance(int exitCode = 0);

    // The application's own engine: source of the method names and of the default method.
    CWipeEngine* GetEngine() const { return m_pEngine.get(); }
    CDeleteLog* GetLog() const { return m_pLog.get(); }
    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }
    // The program's profile; null before InitInstance opened it.
    platform::Profile* GetProfile() const { return m_pProfile.get(); }
    bool IsJapaneseUI() const { return m_nLanguage == 7000; }
    // True while a language resource library supplies the resources.
    bool HasLanguageLibrary() const { return m_hLangDll != nullptr; }

    // The application object while it is started (between InitInstance and its end); null
    // otherwise.
    static const CDorvaneApp* Current();

    // Shows the About box modally.
    void OnAppAbout();

    // What the splash waits with; the thread sleeps unless a test installs its own.
    void SetSplashHold(std::function<void(std::chrono::milliseconds)> hold) {
        m_splashHold = std::move(hold);
    }

    int m_nLanguage = 1000;

protected:
    std::unique_ptr<CWipeEngine> m_pEngine;
    std::unique_ptr<CDeleteLog> m_pLog;

private:
    void ShowSplash();
    std::int32_t ChooseLanguage();
    void LoadLanguage(std::int32_t code);
    // Makes the locale of a language code the program's default locale.
    void UseLocaleOf(std::int32_t code);
    void ActivateMainWindow();

    std::function<void(std::chrono::milliseconds)> m_splashHold;
    std::unique_ptr<InstanceGuard> m_pGuard;
    std::unique_ptr<platform::Profile> m_pProfile;
    std::unique_ptr<skarvel::LanguageLibrary> m_hLangDll;
    // Qt's own texts in the language of the library; none for English.
    std::unique_ptr<QTranslator> m_pQtTexts;
    // The locale in force before the language was chosen; given back at exit.
    std::optional<QLocale> m_previousLocale;
    std::unique_ptr<CMainFrame> m_pMainWnd;
    int m_nFailureCode = 0;
};
