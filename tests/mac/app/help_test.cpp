/*
 * Tests the format-help window, the Disk Utility launch and the program's help page, reading what
 * each step reported from the fixture's log and alerts. The help page is looked up in the program
 * folder, which some tests point at an empty temporary folder so the page is missing.
 * ScopedOpenFileHandler replaces the platform's open-file handler for one scope, so a test sees
 * which file the desktop was asked to open and chooses whether a browser answers.
 */
#include "support/MacAppFixture.h"

#include "mac/app/InfoController.h"
#include "mac/app/InfoWindow.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Shell.h"

#include <QTextBrowser>

namespace {

using Help = MacApp;

// Holds the handler that setOpenFileHandler replaced and puts it back in the destructor, so each
// loop case gets its own handler and later tests find the earlier one again.
class ScopedOpenFileHandler {
public:
    explicit ScopedOpenFileHandler(platform::OpenFileHandler h)
        : previous_(platform::setOpenFileHandler(std::move(h))) {}
    ~ScopedOpenFileHandler() { platform::setOpenFileHandler(std::move(previous_)); }

private:
    platform::OpenFileHandler previous_;
};

TEST_F(Help, FormatHelpWindowShowsThePageBesideTheProgram) {
    InfoController info;
    info.showText();
    EXPECT_TRUE(info.window()->isVisible());
    EXPECT_TRUE(info.window()->oInfos->toPlainText().contains("Formatting a memory card"));
    // The only log entry is the page path under buildBin(), so the page is read from beside the
    // program binary.
    EXPECT_EQ(log, QStringList{buildBin() + "/FormatHelp/formathelp.html"});
}

TEST_F(Help, AMissingPageLeavesTheWindowEmptyButShown) {
    QTemporaryDir elsewhere;
    // An empty temporary folder as program folder makes the help page missing.
    platform::setProgramFolder(elsewhere.path().toStdString());
    InfoController info;
    // Stale text is set first to show that showText clears the view rather than leaving the old
    // page.
    info.window()->oInfos->setPlainText("old");
    info.showText();
    EXPECT_TRUE(info.window()->isVisible());
    EXPECT_TRUE(info.window()->oInfos->toPlainText().isEmpty());
    // Two entries: the page path that was tried, then the error; no alert is raised for a missing
    // page.
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[1], "error displaying HTML data: htmlData=nil");
    EXPECT_TRUE(alerts.empty());
}

TEST_F(Help, FormatStartsTheDiskUtilityOrSaysItCannot) {
    for (bool started : {true, false}) {
        alerts.clear();
        InfoController info;
        int launches = 0;
        // The injected launcher replaces the real start; its return value picks which branch
        // FormatClick takes, and it is called once in both cases.
        info.setDiskUtilityLauncher([&] {
            ++launches;
            return started;
        });
        info.FormatClick();
        EXPECT_EQ(launches, 1);
        EXPECT_EQ(log.last(), "Launching Disk Utility...");
        if (started) {
            EXPECT_TRUE(alerts.empty());
        } else {
            ASSERT_EQ(alertTitles(), QStringList{"Cannot format..."});
            EXPECT_EQ(alerts[0].message, "Could not launch formatting utility: Disk Utility");
        }
    }
}

// The program's help is the page in the desktop's browser; when it cannot be shown the user is
// told why and where the page is.
TEST_F(Help, ProgramHelpOpensThePageThroughTheDesktop) {
    const QString page = buildBin() + "/FormatHelp/formathelp.html";
    const struct {
        bool pagePresent;
        bool browserAnswers;
        const char* alertStart;
    } cases[] = {
        {true, true, nullptr},
        {true, false, "No web browser could be started to show the help page '"},
        {false, true, "The help page '"},
    };
    // One controller serves every case; only the program folder and the handler change per case.
    auto control = start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alertStart ? c.alertStart : "shown");
        alerts.clear();
        QTemporaryDir elsewhere;
        // Without the page the folder is an empty temporary one, so no file should reach the
        // handler.
        platform::setProgramFolder(c.pagePresent ? buildBin().toStdString()
                                                 : elsewhere.path().toStdString());
        QStringList opened;
        // Records each file the desktop is asked to open and answers with the case's browser
        // result.
        ScopedOpenFileHandler handler(
            [&](const QString& file, const QString&, const QString&, int) {
                opened << file;
                return c.browserAnswers;
            });
        control->showHelp();
        EXPECT_EQ(opened, c.pagePresent ? QStringList{page} : QStringList{});
        if (!c.alertStart) {
            EXPECT_TRUE(alerts.empty());
            continue;
        }
        // Both failures use the same title; only the message start tells them apart, and both name
        // the page file.
        ASSERT_EQ(alertTitles(), QStringList{"Help not available"});
        EXPECT_TRUE(alerts[0].message.startsWith(c.alertStart)) << alerts[0].message.toStdString();
        EXPECT_TRUE(alerts[0].message.contains("formathelp.html"));
    }
}

}  // namespace
