// The start and end of the wiping program as a user meets them: one copy at a time, the splash,
// the language question and the language libraries, the main window and the profile at exit.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>

#include "platform/base/ProgramPaths.h"
#include "platform/desktop/IniProfile.h"
#include "platform/testing/FakeRegistry.h"
#include "support/ModalPrompts.h"
#include "support/ScopedEnvironment.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/LanguageChoice.h"
#include "wiper/app/dialogs/CAboutDlg.h"
#include "wiper/app/dialogs/CLanguageDlg.h"
#include "wiper/app/dialogs/CSplashDlg.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/ResourceSetModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Message texts of the built-in English resources; the German library gives a different
// already-running text, as the German test checks.
const QString kAlreadyRunning = QStringLiteral("Tembrix application is already running");
const QString kUnknownLanguage =
    QStringLiteral("Unknown language in registry.\nUsing English instead.");
const QString kLibraryFailed = QStringLiteral("Failed to load Language specific resources");
const QString kEnglishCaption = QStringLiteral("Tembrix Skarvel 3.0");
// Registry key and value name of the stored language code, as QStrings for the registry object.
const QString kKey = QLatin1String(kSkarvelRegistryKey);
const QString kValue = QLatin1String(kLanguageValueName);

// Runs step on every turn of the event loop until it returns true (a modal dialog's loop
// included).
class WhenReady {
public:
    // A zero-interval timer fires on every turn of any running event loop, including the nested
    // loop of a modal dialog that blocks InitInstance; the object must therefore be built before
    // the call that opens the dialog, and it stops after the first true.
    explicit WhenReady(std::function<bool()> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (step_())
                timer_.stop();
        });
        timer_.start(0);
    }

private:
    std::function<bool()> step_;
    QTimer timer_;
};

// Spins the event loop in 10 ms steps for at most 60 seconds, then returns the condition evaluated
// once more, so a change at the very end still counts.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer waited;
    waited.start();
    while (!condition() && waited.elapsed() < 60000)
        QTest::qWait(10);
    return condition();
}

// A fresh user: configuration, runtime folder, registry and program folder of its own; message
// boxes recorded and answered OK; the splash recorded instead of waited for.
class DorvaneAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The program folder is pointed at an empty temporary folder, so no language library is
        // found unless a test sets another folder.
        ASSERT_TRUE(config_.isValid() && runtime_.isValid() && program_.isValid());
        platform::setProgramFolder(program_.path().toStdString());
    }
    // Cleared so the program folder set here does not reach other tests.
    void TearDown() override { platform::setProgramFolder(""); }

    std::unique_ptr<CDorvaneApp> makeApp() {
        auto app = std::make_unique<CDorvaneApp>();
        // The splash hold records its duration, an event marker, and the frame of whichever splash
        // window is visible at that moment.
        app->SetSplashHold([this](std::chrono::milliseconds time) {
            holds.push_back(time);
            events.push_back(QStringLiteral("splash"));
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* splash = dynamic_cast<CSplashDlg*>(window); splash && splash->isVisible())
                    splashGeometry = splash->frameGeometry();
        });
        return app;
    }

    // Empty when the value is absent, which is how "nothing stored" is checked.
    std::optional<std::int32_t> storedCode() { return registry.readInteger(kKey, kValue); }

    QStringList promptTexts() const {
        QStringList texts;
        for (const auto& prompt : prompts)
            texts << prompt.text;
        return texts;
    }

    QTemporaryDir config_;
    QTemporaryDir runtime_;
    QTemporaryDir program_;
    // Built after the temporary folders, whose paths it reads; the profile is expected under
    // config_, as the exit test checks.
    testsupport::ScopedEnvironment configHome_{"XDG_CONFIG_HOME", config_.path().toLocal8Bit()};
    // The single-instance socket and lock files are made in this runtime folder.
    testsupport::ScopedEnvironment runtimeDir_{"XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit()};
    platform::FakeRegistry registry;
    // Installs registry for the fixture's lifetime; registry is declared first, so it outlives the
    // installation.
    platform::ScopedRegistry useRegistry{registry};
    std::vector<platform::PromptRequest> prompts;
    testsupport::ScopedModalPrompts recordPrompts{[this](const platform::PromptRequest& r) {
        prompts.push_back(r);
        events.push_back(QStringLiteral("message"));
        return platform::PromptResult::Ok;
    }};
    std::vector<std::chrono::milliseconds> holds;
    // Order of splash, message and language-dialog events, used to check what came first.
    QStringList events;
    QRect splashGeometry;
};

TEST_F(DorvaneAppTest, ASecondStartBringsTheFirstForwardAndEnds) {
    // A stored English code keeps the language dialog from appearing.
    registry.writeInteger(kKey, kValue, kEnglishLanguage);
    // What a copy that was killed leaves behind.
    QFile stale(runtime_.filePath(QStringLiteral("One_Mutex_Dorvane.socket")));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    auto first = makeApp();
    ASSERT_TRUE(first->InitInstance());
    ASSERT_NE(first->GetMainWnd(), nullptr);
    // Minimised, so the test can see the second start bring this window back.
    first->GetMainWnd()->showMinimized();
    ASSERT_TRUE(first->GetMainWnd()->isMinimized());

    auto second = makeApp();
    // The second start fails without building a window or an engine, and its exit returns 0.
    EXPECT_FALSE(second->InitInstance());
    EXPECT_EQ(second->GetMainWnd(), nullptr);
    EXPECT_EQ(second->GetEngine(), nullptr);
    EXPECT_EQ(second->ExitInstance(), 0);
    ASSERT_EQ(promptTexts(), QStringList{kAlreadyRunning});
    EXPECT_EQ(prompts[0].caption, "Tembrix Skarvel");
    EXPECT_EQ(prompts[0].buttons, platform::PromptButtons::Ok);
    // The second start ends before its splash.
    EXPECT_EQ(holds.size(), 1u);

    // The first window is restored through the event loop, hence the wait rather than an immediate
    // check.
    EXPECT_TRUE(waitFor([&] { return !first->GetMainWnd()->isMinimized(); }));
    EXPECT_TRUE(first->GetMainWnd()->isVisible());

    // Once the first has ended, the next start runs.
    second.reset();
    first.reset();
    auto third = makeApp();
    EXPECT_TRUE(third->InitInstance());
    EXPECT_EQ(promptTexts(), QStringList{kAlreadyRunning});
}

TEST_F(DorvaneAppTest, AGuardThatCannotBeMadeIsReportedAsSuchAndNeverFollowsALink) {
    const QString lock = runtime_.filePath(QStringLiteral("One_Mutex_Dorvane.lock"));
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("precious.txt"));
    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    // The lock path is taken first by a link to a file elsewhere, then by a folder.
    const Case cases[] = {
        {"a link in place of the lock",
         [&] {
             QFile file(target);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("keep me");
             file.close();
             ASSERT_TRUE(QFile::link(target, lock));
         }},
        {"a folder in place of the lock", [&] { ASSERT_TRUE(QDir().mkpath(lock)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        // Both removals run, so either kind of leftover from the previous case is cleared;
        // QFile::remove deletes a link itself, not its target.
        QFile::remove(lock);
        QDir(lock).removeRecursively();
        c.prepare();
        auto app = makeApp();
        EXPECT_FALSE(app->InitInstance());
        // Exit code 1 here, unlike 0 for a copy already running, and the single message names the
        // lock path.
        EXPECT_EQ(app->ExitInstance(), 1);
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_NE(prompts[0].text, kAlreadyRunning);
        EXPECT_TRUE(prompts[0].text.contains(lock)) << prompts[0].text.toStdString();
        EXPECT_TRUE(holds.empty());
    }
    // After both cases the file behind the link still holds its text.
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "keep me");
}

TEST_F(DorvaneAppTest, StoredLanguagesStartTheProgramAndNeverLockTheUserOut) {
    struct Case {
        std::int32_t stored;
        std::string programFolder;  // empty: the test's own (absolute) folder, without libraries
        QStringList messages;
        int language;
        // What is stored afterwards: a language whose library cannot be loaded is asked for
        // again at the next start.
        std::int32_t storedAfter;
    };
    // An unknown code is kept both in m_nLanguage and in the registry; only a failed library falls
    // back to English and stores 0.
    const Case cases[] = {
        {kEnglishLanguage, "", {}, kEnglishLanguage, kEnglishLanguage},
        {1234, "", {kUnknownLanguage}, 1234, 1234},
        {-5, "", {kUnknownLanguage}, -5, -5},
        {3000, "", {kLibraryFailed}, kEnglishLanguage, 0},
        {kJapaneseLanguage, "", {kLibraryFailed}, kEnglishLanguage, 0},
        // A program folder that is not absolute never leads to the current folder.
        {3000, "relative/wipetool", {kLibraryFailed}, kEnglishLanguage, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        prompts.clear();
        // An empty folder string keeps the fixture's program folder.
        if (!c.programFolder.empty())
            platform::setProgramFolder(c.programFolder);
        registry.writeInteger(kKey, kValue, c.stored);
        auto app = makeApp();
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(promptTexts(), c.messages);
        EXPECT_EQ(app->m_nLanguage, c.language);
        // In every case no language library is in use and the resources are the built-in ones.
        EXPECT_FALSE(app->IsJapaneseUI());
        EXPECT_FALSE(app->HasLanguageLibrary());
        EXPECT_EQ(&skarvel::resourceHandle(), &skarvel::builtinResources());
        ASSERT_NE(app->GetMainWnd(), nullptr);
        EXPECT_TRUE(app->GetMainWnd()->isVisible());
        EXPECT_EQ(app->GetMainWnd()->windowTitle(), kEnglishCaption);
        ASSERT_NE(app->GetEngine(), nullptr);
        EXPECT_NE(app->GetLog(), nullptr);
        EXPECT_EQ(storedCode(), c.storedAfter);
        EXPECT_EQ(app->ExitInstance(), 0);
        // The fixture's folder is restored for the next case.
        platform::setProgramFolder(program_.path().toStdString());
    }
}

TEST_F(DorvaneAppTest, WithoutAStoredLanguageTheDialogAsksAfterTheSplash) {
    struct Case {
        const char* name;
        std::vector<int> clicks;  // radio buttons, in order
        bool ok;                  // OK, or the dialog is closed otherwise
        std::optional<std::int32_t> stored;
        QStringList messages;
    };
    // The test's program folder holds no language library: only English can be chosen.
    const Case cases[] = {
        {"OK without a choice", {}, true, kEnglishLanguage, {}},
        {"German and Dutch (not installed), then OK",
         {res::IDC_LANG_GERMAN, res::IDC_LANG_DUTCH},
         true,
         kEnglishLanguage,
         {}},
        {"German (not installed), then closed", {res::IDC_LANG_GERMAN}, false, std::nullopt, {}},
        {"closed without a choice", {}, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        events.clear();
        // Removed each time, so every case meets the language dialog.
        registry.deleteValue(kKey, kValue);
        int buttons = 0;
        int offered = 0;
        int checkedAtStart = 0;
        // Set up before InitInstance, because the dialog runs modally inside it.
        WhenReady answer([&] {
            auto* dialog = dynamic_cast<CLanguageDlg*>(QApplication::activeModalWidget());
            if (dialog == nullptr)
                return false;
            events.push_back(QStringLiteral("language"));
            EXPECT_EQ(dialog->windowTitle(), "Select Language");
            const auto radios = dialog->findChildren<QRadioButton*>();
            // 15 radio buttons are counted, only one is enabled, and none starts checked.
            buttons = static_cast<int>(radios.size());
            for (const QRadioButton* radio : radios)
                offered += radio->isEnabled() ? 1 : 0;
            for (const QRadioButton* radio : radios)
                checkedAtStart += radio->isChecked() ? 1 : 0;
            // QAbstractButton::click does nothing on a disabled button, so clicking the languages
            // that are not installed leaves the choice unset, and OK still stores English.
            for (const int id : c.clicks)
                dialog->findChild<QRadioButton*>(QString::number(id))->click();
            // OK is pressed with a real mouse click; reject stands for closing the dialog any
            // other way.
            if (c.ok)
                QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(res::IDOK)),
                                  Qt::LeftButton);
            else
                dialog->reject();
            return true;
        });
        auto app = makeApp();
        ASSERT_TRUE(app->InitInstance());
        EXPECT_EQ(buttons, 15);
        EXPECT_EQ(offered, 1);
        EXPECT_EQ(checkedAtStart, 0);
        // Closing without OK stores nothing.
        EXPECT_EQ(storedCode(), c.stored);
        EXPECT_EQ(promptTexts(), c.messages);
        ASSERT_GE(events.size(), 2);
        // The splash comes before the language dialog.
        EXPECT_EQ(events.mid(0, 2), (QStringList{"splash", "language"}));
        EXPECT_TRUE(app->GetMainWnd()->isVisible());
        // Destroyed here, so the next case does not meet this copy as one already running.
        app.reset();
    }
}

TEST_F(DorvaneAppTest, TheSplashShowsTheBitmapInTheMiddleOfTheScreenForTwoSeconds) {
    registry.writeInteger(kKey, kValue, kEnglishLanguage);
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    ASSERT_EQ(holds.size(), 1u);
    // The splash hold lasts 2000 ms.
    EXPECT_EQ(holds[0], std::chrono::milliseconds(2000));
    // The frame is the bitmap's size plus 3 in each direction.
    EXPECT_EQ(splashGeometry.size(), QSize(495 + 3, 325 + 3));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The centres may differ by up to 2 pixels in total, to allow for rounding.
    EXPECT_LE((splashGeometry.center() - screen.center()).manhattanLength(), 2);
    // Gone before the main window shows.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (dynamic_cast<CSplashDlg*>(window) != nullptr) {
            EXPECT_FALSE(window->isVisible());
        }
    }
}

TEST_F(DorvaneAppTest, ExitMarksTheInstanceNotRunningAndReleasesEverything) {
    registry.writeInteger(kKey, kValue, kEnglishLanguage);
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    // ExitInstance returns the code it is given and releases the window, the engine and the log.
    EXPECT_EQ(app->ExitInstance(7), 7);
    EXPECT_EQ(app->GetMainWnd(), nullptr);
    EXPECT_EQ(app->GetEngine(), nullptr);
    EXPECT_EQ(app->GetLog(), nullptr);
    // The profile is read back from disk after exit and must lie under the test's configuration
    // folder.
    platform::IniProfile profile(platform::skarvelProfileFile());
    EXPECT_EQ(profile.GetProfileInt(QStringLiteral("Instance"), QStringLiteral("Running"), -1), 0);
    EXPECT_TRUE(profile.fileName().startsWith(config_.path()));
}

TEST_F(DorvaneAppTest, AboutShowsTheVersionTexts) {
    registry.writeInteger(kKey, kValue, kEnglishLanguage);
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    QString title;
    QStringList texts;
    WhenReady answer([&] {
        auto* dialog = dynamic_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        title = dialog->windowTitle();
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            texts << label->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(res::IDOK)),
                          Qt::LeftButton);
        return true;
    });
    // OnAppAbout runs the About dialog modally; the WhenReady above reads its labels and presses
    // OK.
    app->OnAppAbout();
    EXPECT_EQ(title, "About Tembrix Skarvel");
    EXPECT_TRUE(texts.contains("Tembrix Skarvel Version 3.0.5.0"));
    EXPECT_TRUE(texts.contains("Private Build Description : 3.0.5.0"));
}

// The folder where the build puts the program and the German library.
constexpr const char* kWipeToolProgram = TEMBRIX_BINARY_DIR "/bin/wipetool";

// With the German library that the build puts beside the program, the program speaks German.
TEST_F(DorvaneAppTest, TheGermanLibraryBesideTheProgramReplacesTheResources) {
    platform::setProgramFolder(kWipeToolProgram);
    // The German library is present in this folder, so the start shows no message.
    registry.writeInteger(kKey, kValue, 3000);
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(promptTexts().isEmpty()) << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(app->HasLanguageLibrary());
    EXPECT_EQ(app->m_nLanguage, 3000);
    // While the program runs, resources come from the library, and the caption is read through the
    // same loader.
    EXPECT_NE(&skarvel::resourceHandle(), &skarvel::builtinResources());
    EXPECT_EQ(app->GetMainWnd()->windowTitle(), skarvel::LoadResString(res::IDS_MAIN_CAPTION));
    EXPECT_NE(skarvel::LoadResString(res::IDS_ALREADY_RUNNING), kAlreadyRunning);
    app->ExitInstance();
    // ExitInstance puts the built-in resources back.
    EXPECT_EQ(&skarvel::resourceHandle(), &skarvel::builtinResources());
}

// German clicked and the dialog closed without OK: German for this run, and the question comes
// again at the next start.
TEST_F(DorvaneAppTest, ALanguageClickedInTheDialogClosedWithoutOkHoldsForThisRunOnly) {
    // No stored code, so the dialog appears; German can be clicked because its library is in this
    // folder.
    platform::setProgramFolder(kWipeToolProgram);
    WhenReady answer([&] {
        auto* dialog = dynamic_cast<CLanguageDlg*>(QApplication::activeModalWidget());
        if (dialog == nullptr)
            return false;
        dialog->findChild<QRadioButton*>(QString::number(res::IDC_LANG_GERMAN))->click();
        dialog->reject();
        return true;
    });
    auto app = makeApp();
    ASSERT_TRUE(app->InitInstance());
    EXPECT_TRUE(promptTexts().isEmpty()) << promptTexts().join('\n').toStdString();
    EXPECT_TRUE(app->HasLanguageLibrary());
    // German is in force for this run, yet nothing is stored.
    EXPECT_EQ(app->m_nLanguage, 3000);
    EXPECT_EQ(storedCode(), std::nullopt);
}

}  // namespace
