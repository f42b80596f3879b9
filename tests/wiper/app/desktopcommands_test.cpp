// The commands of the started program that reach the desktop: Choose Log File shows the file
// dialog, Find Files starts the file manager on the folder being browsed, Help opens the help
// page of the language in force beside the program; when one cannot, a message says why.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "StartedWiper.h"
#include "platform/desktop/Shell.h"
#include "support/ModalPrompts.h"
#include "wiper/app/SkarvelMain.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"

namespace {

using platform::PromptRequest;
using platform::PromptResult;

constexpr int kFindFiles = 32784;
constexpr int kChooseLog = 32785;
constexpr int kHelp = 57670;
constexpr const char* kProgramFolder = TEMBRIX_BINARY_DIR "/bin/wipetool";

class DesktopCommands : public testing::Test {
protected:
    void SetUp() override {
        // The desktop's opener stands in for the file manager and the browser; it is installed
        // before the program's own, which then leaves it in place.
        previousOpener_ = platform::setOpenFileHandler(
            [this](const QString& file, const QString&, const QString&, int) {
                opened_ << file;
                return openerWorks_;
            });
        desktop_ = std::make_unique<SkarvelDesktop>();
        wiper_.Start();
    }
    void TearDown() override {
        wiper_.Stop();
        desktop_.reset();
        platform::setOpenFileHandler(std::move(previousOpener_));
    }

    void browse(const QString& folder) {
        wiper_.frame->MDIGetActive()->GetActiveDocument()->SetPath(folder);
    }

    std::vector<PromptRequest> asked_;
    testsupport::ScopedModalPrompts prompts_{[this](const PromptRequest& request) {
        asked_.push_back(request);
        return PromptResult::Ok;
    }};
    platform::OpenFileHandler previousOpener_;
    std::unique_ptr<SkarvelDesktop> desktop_;
    QStringList opened_;
    bool openerWorks_ = true;
    StartedWiper wiper_;
    QTemporaryDir folder_;
};

TEST_F(DesktopCommands, ChooseLogFileShowsTheFileDialog) {
    QString title;
    bool saving = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            saving = dialog->acceptMode() == QFileDialog::AcceptSave;
            dialog->reject();
        }
    });
    poll.start(20);
    wiper_.frame->OnCommand(kChooseLog);
    EXPECT_TRUE(saving) << "no file dialog was shown";
    EXPECT_FALSE(title.isEmpty());
    EXPECT_TRUE(asked_.empty());
}

TEST_F(DesktopCommands, FindFilesStartsTheFileManagerOnTheFolderOrSaysWhyNot) {
    // My Computer (no folder): nothing to search in.
    browse(QString());
    wiper_.frame->OnCommand(kFindFiles);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].text.startsWith("Choose a folder")) << qPrintable(asked_[0].text);
    EXPECT_TRUE(opened_.isEmpty());

    // No application starts: the user is told, the window stays.
    browse(folder_.path());
    openerWorks_ = false;
    wiper_.frame->OnCommand(kFindFiles);
    ASSERT_EQ(asked_.size(), 2u);
    EXPECT_EQ(asked_[1].text, "No application could be started to open\n" + folder_.path());
    EXPECT_FALSE(wiper_.frame->isMinimized());

    openerWorks_ = true;
    wiper_.frame->OnCommand(kFindFiles);
    EXPECT_EQ(opened_, QStringList({folder_.path(), folder_.path()}));
    EXPECT_EQ(asked_.size(), 2u);
    EXPECT_TRUE(wiper_.frame->isMinimized());
}

TEST_F(DesktopCommands, HelpOpensThePageBesideTheProgramOrSaysWhyNot) {
    // The test's program folder holds no help.
    wiper_.frame->OnCommand(kHelp);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_TRUE(asked_[0].text.startsWith("The help page cannot be found:\n"));
    EXPECT_TRUE(opened_.isEmpty());

    // F1 and the Help menu reach the same command.
    EXPECT_GE(wiper_.frame->CommandActions(kHelp).size(), 2);
    bool f1 = false;
    for (const QAction* action : wiper_.frame->CommandActions(kHelp))
        f1 = f1 || action->shortcut() == QKeySequence(Qt::Key_F1);
    EXPECT_TRUE(f1);

    platform::setProgramFolder(kProgramFolder);
    wiper_.frame->OnCommand(kHelp);
    const QString page = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/wipetool/SkarvelHLP/index.htm");
    EXPECT_EQ(opened_, QStringList{page});
    EXPECT_EQ(asked_.size(), 1u);
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("Tembrix Skarvel Help"));
}

}  // namespace
