// The error box: caption text plus the system's text of an error code, cut to the box's length,
// shown with OK on the GUI thread even when a worker reports.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/desktop/Prompt.h"
#include "wiper/engine/ShowWin32Error.h"

namespace {

struct MessageCase {
    QString text;
    std::uint32_t code;
    QString expected;
};

TEST(ShowWin32Error, MessageIsTextThenSystemTextCutAt259) {
    const QString longText(300, QLatin1Char('x'));
    const MessageCase cases[] = {
        {"Error in SetPrivilege\n", EPERM, "Error in SetPrivilege\nOperation not permitted"},
        {"Error in SetFileSecurity\n", EACCES, "Error in SetFileSecurity\nPermission denied"},
        // A caption without its own line break still keeps the two apart.
        {"Could not query volume", ENODEV, "Could not query volume\nNo such device"},
        // Codes the system has no text for: the caption alone.
        {"Error in OpenProcessToken\n", 4000, "Error in OpenProcessToken\n"},
        {"Error in OpenProcessToken\n", 0xFFFFFFFFu, "Error in OpenProcessToken\n"},
        {longText, EIO, longText.left(259)},
        {QString(250, QLatin1Char('y')), EIO,
         (QString(250, QLatin1Char('y')) + "\nInput/output error").left(259)},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.text.left(40).toStdString() + " / " + std::to_string(c.code));
        EXPECT_EQ(Win32ErrorMessage(c.text, c.code), c.expected);
    }
    EXPECT_TRUE(SystemErrorText(4000).isEmpty());
}

TEST(ShowWin32Error, WorkerReportReachesTheGuiThreadAsOneOkBox) {
    int argc = 1;
    char name[] = "showwin32error_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    std::vector<platform::PromptRequest> shown;
    QThread* shownOn = nullptr;
    const platform::ScopedPromptHandler record([&](const platform::PromptRequest& r) {
        shown.push_back(r);
        shownOn = QThread::currentThread();
        return platform::PromptResult::Ok;
    });
    std::atomic<bool> done = false;
    std::thread worker([&] {
        ShowWin32Error("Error in SetPrivilege\n", EPERM);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Error in SetPrivilege\nOperation not permitted");
    EXPECT_EQ(shown[0].buttons, platform::PromptButtons::Ok);
    EXPECT_EQ(shownOn, app.thread());
}

}  // namespace
