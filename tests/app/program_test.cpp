#include "recovery/app/program.h"
#include "platform/FakeDeviceNamespace.h"
#include "platform/FakeRegistry.h"
#include "platform/Prompt.h"
#include "recovery/app/aboutdlg.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/inputdlg.h"
#include "recovery/app/langdlg.h"
#include "recovery/app/mainform.h"
#include "recovery/app/propdlg.h"
#include "recovery/app/retrydlg.h"
#include "recovery/app/screen1.h"
#include "recovery/app/screen2.h"
#include "recovery/app/statusdlg.h"

#include "AppTestSupport.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <string>
#include <vector>

namespace {

// One run of the program with the given parameters, devices and registry of a test.
class ProgramRun : public ::testing::Test {
protected:
    int run(std::vector<std::string> params, TRunHooks hooks) {
        params.insert(params.begin(), "tembrix");
        std::vector<char*> argv;
        for (std::string& p : params)
            argv.push_back(p.data());
        argv.push_back(nullptr);
        hooks.programFile = tembrixBinary();
        return RunTembrix(static_cast<int>(params.size()), argv.data(), hooks);
    }
    QStringList logLines() {
        return QString::fromUtf8(readAll(dir.file("DEBUG file Tembrix 3.3.0.3.txt"))).split("\r\n");
    }

    TempWorkingDir dir;
    platform::FakeDeviceNamespace devices;
    platform::ScopedDeviceNamespace useDevices{devices};
    platform::FakeRegistry registry;
    platform::ScopedRegistry useRegistry{registry};
    std::vector<platform::PromptRequest> prompts;
    platform::ScopedPromptHandler recordPrompts{[this](const platform::PromptRequest& r) {
        prompts.push_back(r);
        return platform::PromptResult::Ok;
    }};
};

TEST_F(ProgramRun, CreatesTheFormsInOrderAndShowsTheFirstPage) {
    QStringList created;
    bool checked = false;
    TRunHooks hooks;
    hooks.runMessageLoop = false;
    hooks.formCreated = [&](QWidget* form) { created << form->objectName(); };
    hooks.beforeMessageLoop = [&] {
        checked = true;
        const std::vector<QWidget*> globals = {
            MainForm,         FormScreen1,         LanguageDialog,  AboutDialog,
            StatusDialogForm, RetryAbortIgnoreDlg, DirSelectDialog, ItemPropertiesDialog,
            InputForm,        FormScreen2};
        QStringList names;
        for (QWidget* w : globals)
            names << (w ? w->objectName() : "null");
        EXPECT_EQ(names, created);
        EXPECT_FALSE(MainForm->isVisible());
        EXPECT_TRUE(FormScreen1->isVisible());
        EXPECT_FALSE(FormScreen2->isVisible());
        EXPECT_EQ(FormScreen1->Action, 0);
        for (const char* button :
             {"LbSpeedButtonRecPhotos", "LbSpeedButtonRecVideos", "LbSpeedButtonRecFiles",
              "LbSpeedButtonBackupMedia", "LbSpeedButtonEraseMedia", "LbSpeedButtonHelp"})
            EXPECT_NE(FormScreen1->findChild<QPushButton*>(button), nullptr) << button;
        // The device list of the session exists and holds at least the image entry.
        ASSERT_NE(MainForm->DeviceList, nullptr);
        EXPECT_GE(MainForm->DeviceList->count(), 1);
        FormScreen1->grab().save(TEMBRIX_BINARY_DIR "/screen1.png");
    };
    EXPECT_EQ(run({}, hooks), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(created, QStringList({"MainForm", "FormScreen1", "LanguageDialog", "AboutDialog",
                                    "StatusDialog", "RetryAbortIgnoreDlg", "DirSelectDialog",
                                    "ItemPropertiesDialog", "InputForm", "FormScreen2"}));
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(FormScreen1, nullptr);
    EXPECT_TRUE(prompts.empty());

    // The log: header, the product line first, the system description of the main form, later
    // the thread id, every line numbered in sequence.
    const QStringList l = logLines();
    ASSERT_GE(l.size(), 8);
    EXPECT_EQ(l[1], "-------------------- NEW SESSION --------------------");
    EXPECT_EQ(l[4].mid(5), ": Productname Tembrix  Version 3.3.0.3");
    EXPECT_EQ(l[5].mid(5), ": " + QString(69, '-'));
    EXPECT_TRUE(l[6].mid(7).startsWith("application started (")) << l[6].toStdString();
    EXPECT_EQ(l[7].mid(5), ": File version 3.3.0.3");
    const int thread = l.indexOf(QRegularExpression("^\\d{5}: Tembrix ThreadID: \\d+$"));
    EXPECT_GT(thread, 7) << l.join('\n').toStdString();
    for (int i = 5; i < l.size() - 1; ++i)
        EXPECT_EQ(l[i].left(5).toInt(), l[i - 1].left(5).toInt() + 1) << l[i].toStdString();
}

TEST_F(ProgramRun, ClosingTheFirstPageEndsTheMessageLoop) {
    TRunHooks hooks;
    hooks.beforeMessageLoop = [] { QTimer::singleShot(0, [] { FormScreen1->close(); }); };
    EXPECT_EQ(run({"NODEBUG"}, hooks), 0);
    EXPECT_FALSE(QFile::exists(dir.file("DEBUG file Tembrix 3.3.0.3.txt")));
}

TEST_F(ProgramRun, UsageEndsBeforeAnyForm) {
    int forms = 0;
    TRunHooks hooks;
    hooks.formCreated = [&](QWidget*) { ++forms; };
    EXPECT_EQ(run({"/?"}, hooks), 0);
    EXPECT_EQ(forms, 0);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].caption, "Command line options");
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
