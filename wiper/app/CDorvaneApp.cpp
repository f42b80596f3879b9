#include "wiper/app/CDorvaneApp.h"

#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QLocale>
#include <QTranslator>
#include <QWindow>
#include <thread>

#include "platform/desktop/IniProfile.h"
#include "platform/qt/CenterWindow.h"
#include "platform/qt/QtTranslations.h"
#include "wiper/app/CDeleteLog.h"
#include "wiper/app/InstanceGuard.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/browser/VolumeListing.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/dialogs/CAboutDlg.h"
#include "wiper/app/dialogs/CLanguageDlg.h"
#include "wiper/app/dialogs/CSplashDlg.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/frame/FrameCommands.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/volumes/UnmountRecords.h"
#include "wiper/resources/LanguageLibrary.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

constexpr int kStartFailed = 1;

const CDorvaneApp* g_pCurrentApp = nullptr;
// How long the splash may take to appear, and the steps of that wait.
constexpr int kExposeWaitMs = 500;
constexpr int kExposeSliceMs = 20;

}  // namespace

CDorvaneApp::CDorvaneApp()
    : m_splashHold([](std::chrono::milliseconds time) { std::this_thread::sleep_for(time); }) {}

CDorvaneApp::~CDorvaneApp() {
    ExitInstance();
}

const CDorvaneApp* CDorvaneApp::Current() {
    return g_pCurrentApp;
}

bool CDorvaneApp::InitInstance() {
    g_pCurrentApp = this;
    m_nSessionPasses = 0;
    m_bSessionMethod = false;
    m_nSessionMethod = 0;

    // One copy per user. The texts come from the program's own resources: no language library
    // is loaded yet.
    m_pGuard = std::make_unique<InstanceGuard>(QLatin1String(kInstanceName));
    switch (m_pGuard->GetState()) {
        case InstanceGuard::State::AlreadyRunning:
            AfxMessageBox(res::IDS_ALREADY_RUNNING);
            m_pGuard->ActivateRunning();
            return false;
        case InstanceGuard::State::Failed:
            AfxMessageBox(
                QStringLiteral("Tembrix Skarvel cannot check whether it is running already.\n%1")
                    .arg(m_pGuard->GetError()),
                platform::PromptButtons::Ok, platform::PromptIcon::Error);
            m_nFailureCode = kStartFailed;
            return false;
        case InstanceGuard::State::Owner:
            break;
    }
    if (!m_pGuard->GetSocketError().isEmpty())
        qWarning().noquote() << "A later start cannot bring this window forward:"
                             << m_pGuard->GetSocketError();
    connect(m_pGuard.get(), &InstanceGuard::activationRequested, this,
            [this] { ActivateMainWindow(); });

    m_pProfile = std::make_unique<platform::IniProfile>(platform::skarvelProfileFile());

    ShowSplash();

    const std::int32_t code = ChooseLanguage();
    LoadLanguage(code);

    // A card an earlier run unmounted for its clean-up and could not mount again (it was ended
    // meanwhile) is named, with how to have it mounted again.
    SetUnmountRecordFolder(LogFolder());
    for (const QString& text : TakeUnmountRecords())
        AfxMessageBox(text, platform::PromptButtons::Ok, platform::PromptIcon::Warning);

    m_pEngine = std::make_unique<CWipeEngine>(*m_pProfile, *this);
    m_pEngine->SetVolumeSource(ListRemovableVolumes);
    m_pLog = std::make_unique<CDeleteLog>(*m_pProfile);

    m_pMainWnd = std::make_unique<CMainFrame>(nullptr, m_pEngine.get(), m_pProfile.get());
    if (!m_pMainWnd->Created()) {
        qWarning().noquote() << "The main window cannot be built:" << m_pMainWnd->CreateError();
        m_nFailureCode = kStartFailed;
        return false;
    }
    RegisterBrowserCommands(*m_pMainWnd, *this);
    m_pMainWnd->showNormal();
    m_pMainWnd->setWindowTitle(skarvel::LoadResString(res::IDS_MAIN_CAPTION));
    return true;
}

void CDorvaneApp::ShowSplash() {
    // No event is handled while the splash is up; it is painted once, at once.
    auto splash = std::make_unique<CSplashDlg>();
    splash->show();
    CenterWindow(splash.get(), nullptr);
    // A window system maps a window only from its event loop: the splash is given a moment to
    // appear, with no input handled, before it is painted.
    QElapsedTimer waited;
    waited.start();
    do {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeSliceMs);
    } while (!(splash->windowHandle() && splash->windowHandle()->isExposed()) &&
             waited.elapsed() < kExposeWaitMs);
    splash->repaint();
    m_splashHold(kSplashTime);
    m_hLangDll.reset();
    splash->hide();
}

std::int32_t CDorvaneApp::ChooseLanguage() {
    const std::int32_t stored = ReadLanguageCode();
    if (stored != 0)
        return stored;
    // However the dialog is closed, the language clicked last is used for this run; only OK
    // stores it.
    CLanguageDlg dialog;
    dialog.exec();
    return dialog.m_nCode;
}

void CDorvaneApp::LoadLanguage(std::int32_t code) {
    m_nLanguage = code;
    // One locale for the whole program, the chosen language's: dates, numbers, sizes, type
    // names and key names follow it, whatever the desktop's own language is.
    UseLocaleOf(code);
    if (code == kEnglishLanguage)
        return;
    const QString name = GetLanguageLibraryName(code);
    if (name.isEmpty())
        return;  // unknown code: the user was told; the program's own resources stay
    QString error;
    m_hLangDll = skarvel::LanguageLibrary::Load(LanguageLibraryPath(name), &error);
    if (!m_hLangDll) {
        // The program goes on with its own resources, so that a missing or damaged library
        // never keeps the user out; the stored choice is dropped, so that the next start asks
        // for the language again instead of failing the same way.
        qWarning().noquote() << error;
        AfxMessageBox(QStringLiteral("Failed to load Language specific resources"));
        m_nLanguage = kEnglishLanguage;
        UseLocaleOf(kEnglishLanguage);
        ForgetLanguageCode();
        return;
    }
    skarvel::setResourceHandle(&m_hLangDll->module());
    // Qt's own buttons and dialogs speak the same language.
    m_pQtTexts = std::make_unique<QTranslator>();
    if (!InstallQtTranslations(*m_pQtTexts, QLocale(QtLocaleName(code))))
        m_pQtTexts.reset();
}

void CDorvaneApp::UseLocaleOf(std::int32_t code) {
    if (!m_previousLocale)
        m_previousLocale = QLocale();
    QLocale::setDefault(QLocale(QtLocaleName(code)));
}

int CDorvaneApp::ExitInstance(int exitCode) {
    if (g_pCurrentApp == this)
        g_pCurrentApp = nullptr;
    m_pMainWnd.reset();
    m_pEngine.reset();
    m_pLog.reset();
    if (m_pProfile) {
        if (!m_pProfile->WriteProfileInt(QStringLiteral("Instance"), QStringLiteral("Running"), 0))
            qWarning().noquote() << "The profile could not be written:" << m_pProfile->lastError();
        m_pProfile.reset();
    }
    if (m_pQtTexts) {
        QCoreApplication::removeTranslator(m_pQtTexts.get());
        m_pQtTexts.reset();
    }
    if (m_previousLocale) {
        QLocale::setDefault(*m_previousLocale);
        m_previousLocale.reset();
    }
    if (m_hLangDll) {
        // Nothing may look up a resource of the library once it is gone.
        skarvel::setResourceHandle(nullptr);
        m_hLangDll.reset();
    }
    return m_nFailureCode != 0 ? m_nFailureCode : exitCode;
}

void CDorvaneApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

void CDorvaneApp::ActivateMainWindow() {
    if (!m_pMainWnd)
        return;
    if (m_pMainWnd->isMinimized())
        m_pMainWnd->showNormal();
    m_pMainWnd->raise();
    m_pMainWnd->activateWindow();
}
