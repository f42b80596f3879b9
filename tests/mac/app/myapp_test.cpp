/*
 * Tests that an exception escaping event delivery or start-up becomes an English alert with an OK
 * button and a log line joining title and message, and that the program carries on. runGuarded
 * runs a start-up step, closes the splash before any alert is shown, and returns whether the step
 * got through.
 */
#include "support/MacAppFixture.h"

#include "mac/app/MyApp.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <new>
#include <stdexcept>

namespace {

using Exceptions = MacApp;

// Throws from event() on User events only, so the exception leaves through Qt's event delivery;
// other events go to QObject.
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
        // sendEvent delivers at once, so the alert is already recorded when it returns.
        QCoreApplication::sendEvent(&target, &event);
        ASSERT_EQ(alertTitles(), QStringList{c.title});
        EXPECT_EQ(alerts[0].message, c.message);
        EXPECT_EQ(alerts[0].buttons, QStringList{"OK"});
        // The log line is the title, a space and the message, e.g. "Exception: unknown exception
        // Reason: ".
        EXPECT_EQ(log, QStringList{QString(c.title) + " " + c.message});
        // Events are still delivered afterwards.
        bool later = false;
        // A zero-delay timer firing under processEvents shows the event loop still runs after the
        // exception.
        QTimer::singleShot(0, [&later] { later = true; });
        QCoreApplication::processEvents();
        EXPECT_TRUE(later);
    }
}

// An exception while the program starts (the controller made, the database loaded) is reported
// as any other, after the splash has been closed, and start-up tells whether it got through.
TEST_F(Exceptions, AnExceptionDuringStartUpIsReportedAfterTheSplashCloses) {
    int alertsWhenSplashClosed = -1;
    // Records how many alerts existed when the splash closed; 0 means it closed before the alert.
    const auto closeSplash = [&] { alertsWhenSplashClosed = static_cast<int>(alerts.size()); };
    EXPECT_FALSE(MyApp::runGuarded([] { throw std::bad_alloc(); }, closeSplash));
    EXPECT_EQ(alertsWhenSplashClosed, 0);
    ASSERT_EQ(alertTitles(), QStringList{"Exception: std::bad_alloc"});
    EXPECT_EQ(log, QStringList{"Exception: std::bad_alloc Reason: std::bad_alloc"});

    alerts.clear();
    alertsWhenSplashClosed = -1;
    bool ran = false;
    EXPECT_TRUE(MyApp::runGuarded([&ran] { ran = true; }, closeSplash));
    EXPECT_TRUE(ran);
    // Still -1: runGuarded does not call the close step when nothing is thrown.
    EXPECT_EQ(alertsWhenSplashClosed, -1);
    EXPECT_TRUE(alerts.empty());
}

}  // namespace
