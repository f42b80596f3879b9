/*
 * Tests how the delete log finds its file from the profile, how it clears the log after a yes/no
 * question, how a new log file is chosen through a save dialog, and how the log viewer reads and
 * clears the log. The fixture points the user's state folder at a folder of its own, gives each
 * test a temporary folder holding an ini profile, and records every prompt in order. Yes/no
 * prompts get the answer the test picks; every other prompt gets Ok. Tests that compare the header
 * give the log a fixed clock, so the header text can be matched exactly.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktop/FileDialog.h"
#include "platform/desktop/IniProfile.h"
#include "support/AppTestSupport.h"
#include "support/ModalPrompts.h"
#include "wiper/app/CDeleteLog.h"
#include "wiper/app/dialogs/CLogViewerDlg.h"

namespace {

using platform::PromptRequest;
using platform::PromptResult;

// Fixed time handed to the log and the viewer through their clock argument, so the header they
// write is known in advance.
const QDateTime kLogNow(QDate(2026, 12, 13), QTime(7, 12, 5));
// Exact text Clear leaves in the file: the time part is what LogTimeText gives for kLogNow
// (checked at the end of this file), then a blank line.
const QByteArray kHeader = "Starting log at December 13, 2026, 07:12:05\n\n";

// Opening WriteOnly truncates an existing file; the result is true only when the open succeeds and
// every byte is written.
bool writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

class DeleteLogTest : public ::testing::Test {
protected:
    // Everything the tests touch lives inside dir, profile included, so a test must not go on
    // without it.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Answers every box with the answer given and keeps what was asked.
    testsupport::ScopedModalPrompts answering(PromptResult answer) {
        // The lambda captures this so each request lands in asked; the chosen answer is returned
        // only for YesNo boxes, and any other box (such as an error report) gets Ok.
        return testsupport::ScopedModalPrompts([this, answer](const PromptRequest& request) {
            asked.push_back(request);
            return request.buttons == platform::PromptButtons::YesNo ? answer : PromptResult::Ok;
        });
    }
    // Path the log is expected to use when the profile has no "Log"/"fname" entry, under the state
    // folder that state redirects.
    QString logPath() const { return state.path() + "/tembrixskarvel/Ostrafel.log"; }

    // Members are built in declaration order: dir must come before profile, whose file name is
    // taken from dir.
    ScopedStateHome state;
    QTemporaryDir dir;
    platform::IniProfile profile{dir.filePath("skarvel.ini")};
    // Prompts in the order they were shown; tests check its size to prove that no extra box
    // appeared.
    std::vector<PromptRequest> asked;
};

// Without a profile value the log is "Ostrafel.log" in the user's own log folder (owner-only),
// never in the current folder.
TEST_F(DeleteLogTest, DefaultLogLiesInTheUsersFolder) {
    // The working folder is moved to an empty folder for this test, so the last check can see
    // whether a log was created there.
    TempWorkingDir cwd;
    CDeleteLog log(profile);
    EXPECT_EQ(log.FileName(), logPath());
    // Zero-initialised so the mode check reads only what stat filled in; masking with 0777 drops
    // the file-type bits, and 0700 means read, write and search for the owner only.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(state.path() + "/tembrixskarvel").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(QFile::exists(cwd.file("Ostrafel.log")));
}

TEST_F(DeleteLogTest, ClearWritesItsHeaderAfterYes) {
    CDeleteLog log(profile, [] { return kLogNow; });
    ASSERT_TRUE(writeText(log.FileName(), "old entries\nmore\n"));
    {
        // The prompt handler is active only inside these braces and is gone before the checks that
        // follow.
        auto prompts = answering(PromptResult::No);
        log.Clear(nullptr);
    }
    // Answering No: the confirmation is the only box, and the old entries stay byte for byte.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text,
              "This operation will clear all previous logs. Are you sure to do this?");
    EXPECT_EQ(readAll(log.FileName()), "old entries\nmore\n");
    {
        auto prompts = answering(PromptResult::Yes);
        log.Clear(nullptr);
    }
    // Yes replaces the whole content with the header; nothing of the old entries is kept.
    EXPECT_EQ(readAll(log.FileName()), kHeader);
    // Two boxes are the two confirmations; a third would be an error report.
    EXPECT_EQ(asked.size(), 2u) << "no error box after a good write";
}

// The log is never written through a link, nor into anything but a regular file; the user is
// told, and what the name pointed to stays as it was.
TEST_F(DeleteLogTest, ClearNeverWritesThroughALink) {
    const QString target = dir.filePath("precious.txt");
    ASSERT_TRUE(writeText(target, "keep me"));
    const QString link = dir.filePath("link.log");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
    const QString folder = dir.filePath("folder.log");
    ASSERT_TRUE(QDir().mkdir(folder));
    // The same Clear is tried against a symbolic link and against a folder, each named as a log.
    for (const QString& name : {link, folder}) {
        SCOPED_TRACE(name.toStdString());
        // Reset for each case, so the confirmation is at index 0 and the error report at index 1.
        asked.clear();
        // The log is built after the entry is written, so it takes this name instead of the
        // default.
        ASSERT_TRUE(profile.WriteProfileString("Log", "fname", name));
        CDeleteLog log(profile, [] { return kLogNow; });
        {
            auto prompts = answering(PromptResult::Yes);
            log.Clear(nullptr);
        }
        ASSERT_EQ(asked.size(), 2u) << "the failure is reported";
        EXPECT_TRUE(asked[1].text.startsWith(name)) << asked[1].text.toStdString();
    }
    // Checked after both cases: the file the link pointed to was never written.
    EXPECT_EQ(readAll(target), "keep me");
}

TEST_F(DeleteLogTest, ChooseFileStoresTheFullName) {
    // A chosen name without an extension gets ".log" added; a name with another extension is
    // stored unchanged.
    const struct {
        const char* chosen;
        const char* stored;
    } cases[] = {{"report", "report.log"}, {"report.txt", "report.txt"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        std::vector<platform::FileDialogRequest> requests;
        // Records each dialog request and answers with a path inside the test folder.
        platform::ScopedFileDialogHandler dialog([&](const platform::FileDialogRequest& request) {
            requests.push_back(request);
            return std::optional<QString>(dir.filePath(c.chosen));
        });
        CDeleteLog log(profile);
        log.ChooseFile(nullptr);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_TRUE(requests[0].save);
        // The filter is passed as a description and a pattern separated by "|".
        EXPECT_EQ(requests[0].filter, "Log files(*.log)|*.log");
        const QString stored = dir.filePath(c.stored);
        EXPECT_EQ(profile.GetProfileString("Log", "fname", {}), stored);
        // A newly built log reads the stored name back, so the choice lasts through the profile.
        EXPECT_EQ(CDeleteLog(profile).FileName(), stored);
        EXPECT_TRUE(QFile::exists(stored)) << "a new log is created empty";
    }
}

TEST_F(DeleteLogTest, ChooseFileKeepsAnExistingLogAndCancelChangesNothing) {
    const QString existing = dir.filePath("kept.log");
    ASSERT_TRUE(writeText(existing, "entries"));
    {
        platform::ScopedFileDialogHandler dialog(
            [&](const platform::FileDialogRequest&) { return std::optional<QString>(existing); });
        // Choosing a file that already exists stores its name but leaves its entries untouched.
        CDeleteLog(profile).ChooseFile(nullptr);
    }
    EXPECT_EQ(readAll(existing), "entries");
    {
        platform::ScopedFileDialogHandler dialog(
            [](const platform::FileDialogRequest&) { return std::optional<QString>(); });
        // An empty optional is a cancelled dialog: the name stored by the first choice must
        // survive.
        CDeleteLog(profile).ChooseFile(nullptr);
    }
    EXPECT_EQ(profile.GetProfileString("Log", "fname", {}), existing);
}

// The viewer shows the header and then the log in its place; Clear Log (Yes) shows the new
// header at once.
TEST_F(DeleteLogTest, ViewerShowsTheLogAndItsClearing) {
    CDeleteLog log(profile);
    ASSERT_TRUE(writeText(log.FileName(), "Deleted file 'a.jpg'\n"));
    // The viewer takes the log's file name, no parent, the profile and the fixed clock used when
    // it clears the log.
    CLogViewerDlg viewer(log.FileName(), nullptr, profile, [] { return kLogNow; });
    EXPECT_EQ(viewer.windowTitle(), "Log Viewer");
    viewer.show();
    EXPECT_TRUE(viewer.text()->isReadOnly());
    EXPECT_EQ(viewer.text()->toPlainText(), "Deleted file 'a.jpg'\n");
    // The Clear Log button is found by its object name, the number as a string.
    auto* clear = viewer.findChild<QPushButton*>("32787");
    ASSERT_NE(clear, nullptr);
    EXPECT_EQ(clear->text(), "Clear Log");
    {
        auto prompts = answering(PromptResult::Yes);
        // The button asks the same yes/no question as Clear; Yes is answered here.
        clear->click();
    }
    // The text area shows the new header at once, with no reopening of the viewer.
    EXPECT_EQ(viewer.text()->toPlainText(), QString::fromUtf8(kHeader));
    EXPECT_EQ(readAll(log.FileName()), kHeader);
}

// A log no wipe has written yet is not an error; one that cannot be read names its file and why.
TEST_F(DeleteLogTest, ViewerReportsALogItCannotRead) {
    const QString missing = dir.filePath("missing.log");
    const QString folder = dir.filePath("folder.log");
    ASSERT_TRUE(QDir().mkpath(folder));
    struct Case {
        QString file;
        QString text;
        platform::PromptIcon icon;
    };
    // A missing file gives an information box; a folder gives an error box that starts with its
    // path and a line break, followed by text that varies, hence startsWith.
    const Case cases[] = {
        {missing, "Nothing has been logged yet: the log file " + missing + " does not exist.",
         platform::PromptIcon::Information},
        {folder, folder + "\n", platform::PromptIcon::Error},
    };
    for (const Case& c : cases) {
        asked.clear();
        // Declared inside the loop, so each case installs its own handler and drops it at the end
        // of the iteration.
        auto prompts = answering(PromptResult::Ok);
        CLogViewerDlg viewer(c.file, nullptr, profile);
        viewer.show();
        // In both failures the text area keeps only the viewer's opening line, trailing space
        // included.
        EXPECT_EQ(viewer.text()->toPlainText(), "Entry Log Details \n");
        ASSERT_EQ(asked.size(), 1u) << qPrintable(c.file);
        EXPECT_TRUE(asked[0].text.startsWith(c.text)) << qPrintable(asked[0].text);
        EXPECT_EQ(asked[0].icon, c.icon) << qPrintable(c.file);
    }
}

// Month written out in English, day, hour, minutes and seconds padded to two digits: day 4 becomes
// "04", 0 minutes "00", 9 seconds "09", and the hour 23 stays in 24-hour form.
TEST(LogTimeText, EnglishMonthAndTwoDigitFields) {
    EXPECT_EQ(LogTimeText(kLogNow), "December 13, 2026, 07:12:05");
    EXPECT_EQ(LogTimeText(QDateTime(QDate(2027, 3, 4), QTime(23, 0, 9))),
              "March 04, 2027, 23:00:09");
}

}  // namespace
