#include "recovery/app/program.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Prompt.h"
#include "platform/testing/FakeDeviceNamespace.h"
#include "platform/testing/FakeRegistry.h"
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
#include "support/ModalPrompts.h"

#include "support/ProgramRun.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <string>
#include <vector>

namespace {

// One run of the program with the given parameters, devices and registry of a test.
class ProgramRun : public ::testing::Test, protected testsupport::FakeMachine {
protected:
    int run(std::vector<std::string> params, TRunHooks hooks) {
        // The program's folder is the build's, with the signature database and the language
        // files beside the program; English is the stored choice, so no language dialog comes.
        platform::setProgramFolder(TEMBRIX_BINARY_DIR "/bin/");
        registry.writeInteger("\\SOFTWARE\\Pellmark\\Tembrix\\3.3.0.3", "LanguageBaseID", 1033);
        const int result = testsupport::runTembrix(std::move(params), std::move(hooks));
        platform::setProgramFolder("");
        return result;
    }
    QStringList logLines() {
        return QString::fromUtf8(readAll(state.log("DEBUG file Tembrix 3.3.0.3.txt")))
            .split("\r\n");
    }

    TempWorkingDir dir;
    ScopedStateHome state;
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
        // The language dialog is freed once the language is chosen (language files exist).
        QStringList expected = created;
        expected.replaceInStrings(QRegularExpression("^LanguageDialog$"), "null");
        EXPECT_EQ(names, expected);
        EXPECT_FALSE(MainForm->isVisible());
        EXPECT_TRUE(FormScreen1->isVisible());
        EXPECT_FALSE(FormScreen2->isVisible());
        EXPECT_EQ(FormScreen1->Action, 0);
        for (const char* button :
             {"LbSpeedButtonRecPhotos", "LbSpeedButtonRecVideos", "LbSpeedButtonRecFiles",
              "LbSpeedButtonBackupMedia", "LbSpeedButtonEraseMedia", "LbSpeedButtonHelp"})
            EXPECT_NE(FormScreen1->findChild<QPushButton*>(button), nullptr) << button;
        // The device list of the session exists; the device page fills it when it opens.
        ASSERT_NE(MainForm->DeviceList, nullptr);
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
    // Some lines hold line breaks of their own (the process list): only numbered lines count.
    const QRegularExpression numbered("^(\\d{5,}): ");
    int previous = -1;
    int lines = 0;
    for (const QString& line : l) {
        const auto m = numbered.match(line);
        if (!m.hasMatch())
            continue;
        if (previous >= 0) {
            EXPECT_EQ(m.captured(1).toInt(), previous + 1) << line.toStdString();
        }
        previous = m.captured(1).toInt();
        ++lines;
    }
    EXPECT_GT(lines, 7);
}

TEST_F(ProgramRun, ClosingTheFirstPageEndsTheMessageLoop) {
    TRunHooks hooks;
    hooks.beforeMessageLoop = [] { QTimer::singleShot(0, [] { FormScreen1->close(); }); };
    EXPECT_EQ(run({"NODEBUG"}, hooks), 0);
    EXPECT_FALSE(QFile::exists(state.log("DEBUG file Tembrix 3.3.0.3.txt")));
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
