// The program's message box over busy work: a box that opens while the busy pointer is shown
// (the work asks the user something) has the normal pointer while it is open, and the busy
// pointer comes back after it; without busy work the pointer is left as it is.

#include "platform/qt/QtPrompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <optional>

namespace {

std::optional<Qt::CursorShape> pointer() {
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor != nullptr ? std::optional<Qt::CursorShape>(cursor->shape()) : std::nullopt;
}

TEST(QtPrompt, ABoxOverBusyWorkHasTheNormalPointer) {
    const struct {
        const char* what;
        bool busy;
        std::optional<Qt::CursorShape> whileOpen;
    } cases[] = {
        {"over busy work", true, Qt::ArrowCursor},
        {"without busy work", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        std::optional<Qt::CursorShape> seen = Qt::BlankCursor;
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen = pointer();
                box->done(QMessageBox::Ok);
            }
        });
        answer.start(10);
        platform::PromptRequest request;
        request.text = QStringLiteral("The card is write-protected.");
        EXPECT_EQ(ShowQtPrompt(request), platform::PromptResult::Ok);
        EXPECT_EQ(seen, c.whileOpen);
        if (c.busy) {
            EXPECT_EQ(pointer(), Qt::WaitCursor);
            QGuiApplication::restoreOverrideCursor();
        }
        EXPECT_EQ(pointer(), std::nullopt);
    }
}

}  // namespace
