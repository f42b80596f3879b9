#pragma once
// The wiping program started as a user starts it, in folders of its own (configuration, runtime,
// state and program folder), with English chosen and no splash wait; Start returns once the
// folder tree's first listing of the volumes has arrived. Members in start order:
// the environment is set before the program starts and put back after it has ended.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <memory>

#include "VolumeLooks.h"
#include "platform/base/ProgramPaths.h"
#include "platform/testing/FakeRegistry.h"
#include "support/ScopedEnvironment.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/tree/CFolderTreeDlg.h"

class StartedWiper {
public:
    ~StartedWiper() { Stop(); }

    // Starts the program in a language, from a program folder (none: an empty one of its own);
    // a fatal test failure when it does not come up.
    void Start(std::int32_t language = kEnglishLanguage, const QString& programFolder = {}) {
        ASSERT_TRUE(config.isValid() && runtime.isValid() && program.isValid() && state.isValid());
        platform::setProgramFolder(
            (programFolder.isEmpty() ? program.path() : programFolder).toStdString());
        registry.writeInteger(QLatin1String(kSkarvelRegistryKey), QLatin1String(kLanguageValueName),
                              language);
        app = std::make_unique<CDorvaneApp>();
        app->SetSplashHold([](std::chrono::milliseconds) {});
        ASSERT_TRUE(app->InitInstance());
        frame = app->GetMainWnd();
        ASSERT_NE(frame, nullptr);
        // The folder tree's volumes arrive from a look of their own, as at a user's start.
        ASSERT_TRUE(looktest::waitForVolumes(frame->GetFolderTree()->m_wndTree));
    }
    // Ends the program as it ends; nothing when it did not start.
    void Stop() {
        if (app)
            app->ExitInstance(0);
        app.reset();
        frame = nullptr;
        platform::setProgramFolder("");
    }

    QTemporaryDir config, runtime, program, state;
    testsupport::ScopedEnvironment configHome{"XDG_CONFIG_HOME", config.path().toLocal8Bit()};
    testsupport::ScopedEnvironment runtimeDir{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()};
    testsupport::ScopedEnvironment stateHome{"XDG_STATE_HOME", state.path().toLocal8Bit()};
    platform::FakeRegistry registry;
    platform::ScopedRegistry useRegistry{registry};
    std::unique_ptr<CDorvaneApp> app;
    CMainFrame* frame = nullptr;
};
