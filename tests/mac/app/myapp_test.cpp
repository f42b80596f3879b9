#include "support/MacAppFixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <stdexcept>

namespace {

using Exceptions = MacApp;

class Thrower : public QObject {
public:
    std::function<void()> onEvent;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            onEvent();
            return true;
        }
        return QObject::event(e);
    }
};

TEST_F(Exceptions, AnEscapedExceptionIsShownInEnglishAndTheProgramGoesOn) {
    const struct {
        std::function<void()> thrower;
        const char* title;
        const char* message;
    } cases[] = {
        {[] { throw std::runtime_error("disk gone"); }, "Exception: std::runtime_error",
         "Reason: disk gone"},
        {[] { throw 42; }, "Exception: unknown exception", "Reason: "},
    };
    for (const auto& c : cases) {
        alerts.clear();
        log.clear();
        Thrower target;
        target.onEvent = c.thrower;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&target, &event);
        ASSERT_EQ(alertTitles(), QStringList{c.title});
        EXPECT_EQ(alerts[0].message, c.message);
        EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
        EXPECT_EQ(log, QStringList{QString(c.title) + " " + c.message});
        // Events are still delivered afterwards.
        bool later = false;
        QTimer::singleShot(0, [&later] { later = true; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(later);
    }
}

}  // namespace
