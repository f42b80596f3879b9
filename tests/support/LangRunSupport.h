#pragma once
// One start of the program with the language files of a test folder, a fake registry and
// recorded prompts, and the one application object of the language tests.

#include "platform/base/ProgramPaths.h"
#include "recovery/app/langdlg.h"
#include "support/ProgramRun.h"

#include "support/LangTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// The one application object of the test program (the program's start-up uses it too).
inline QApplication& app() {
    static int argc = 1;
    static char name[] = "recovery_app_lang_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Answers the language dialog when it shows; counts how often it did.
class DialogAnswer {
public:
    explicit DialogAnswer(std::function<void(TLanguageDialog*)> answer)
        : answer_(std::move(answer)) {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* dialog = dynamic_cast<TLanguageDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            ++shown;
            answer_(dialog);
        });
        timer_.start();
    }
    int shown = 0;

private:
    QTimer timer_;
    std::function<void(TLanguageDialog*)> answer_;
};

class LanguageRun : public ::testing::Test, protected testsupport::FakeMachine {
protected:
    void SetUp() override {
        app();
        previousDir_ = QDir::currentPath();
        QDir::setCurrent(workDir.path());
    }
    void TearDown() override {
        platform::setProgramFolder("");
        QDir::setCurrent(previousDir_);
    }

    int run(std::vector<std::string> params, TRunHooks hooks, const QString& programFolder) {
        platform::setProgramFolder(programFolder.toStdString());
        hooks.runMessageLoop = false;
        return testsupport::runTembrix(std::move(params), std::move(hooks));
    }

    QStringList promptsWithCaption(const QString& caption) const {
        QStringList texts;
        for (const platform::PromptRequest& r : prompts)
            if (r.caption == caption)
                texts << r.text;
        return texts;
    }

    static const inline QString kKey = QStringLiteral("\\SOFTWARE\\Pellmark\\Tembrix\\3.3.0.3");

    QTemporaryDir workDir;
    QTemporaryDir programDir;

private:
    QString previousDir_;
};
