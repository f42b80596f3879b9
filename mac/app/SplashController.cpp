/*
 * Shows the splash picture in a frameless, translucent window that stays on top. It fades the
 * window in and out by stepping its opacity, running a short nested event loop between steps.
 */
#include "mac/app/SplashController.h"

#include "mac/engine/MacLog.h"
#include "platform/base/ProgramPaths.h"
#include "platform/qt/CenterWindow.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

SplashController::SplashController(Timing timing) : timing_(timing) {}

SplashController::~SplashController() = default;

void SplashController::runEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // The timer has the loop as its context and quits it after the given time; meanwhile the loop
    // handles events.
    loop.exec();
}

void SplashController::show() {
    const QString file = QString::fromStdString(platform::programFolder()) + "splash.png";
    const QPixmap picture(file);
    if (picture.isNull()) {
        MacLog(QStringLiteral("splash picture missing: %1").arg(file));
        // window_ stays empty, so a later close returns at once.
        return;
    }
    window_ = std::make_unique<QWidget>(
        nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    window_->setObjectName(QStringLiteral("splash"));
    window_->setAttribute(Qt::WA_TranslucentBackground);
    auto* view = new QLabel(window_.get());
    view->setPixmap(picture);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window_->setFixedSize(picture.size());
    CenterWindow(window_.get(), nullptr);
    window_->setWindowOpacity(0.0);
    window_->show();
    window_->raise();
    // Opacity grows by a tenth each step. From 0.01 it passes 1.0 after 49 steps (1.1^49 ≈ 107),
    // about a second at 20 ms per step. The last value shown is about 0.97, hence the final set to
    // 1.0.
    for (double alpha = 0.01; alpha <= 1.0; alpha *= 1.1) {
        window_->setWindowOpacity(alpha);
        runEventLoop(timing_.stepMilliseconds);
    }
    window_->setWindowOpacity(1.0);
    splashStartTime_.start();
}

void SplashController::close() {
    if (!window_)
        return;
    MacLog(QStringLiteral("splash close request"));
    while (!splashStartTime_.hasExpired(timing_.minimumMilliseconds))
        runEventLoop(timing_.stepMilliseconds);
    // Each step takes off a tenth of (1.1 − alpha): 0.01 at full strength, growing as the window
    // fades. The fade-out therefore starts slowly and speeds up until alpha is 0.05 or below.
    for (double alpha = 1.0; alpha > 0.05; alpha -= 0.1 * (1.1 - alpha)) {
        window_->setWindowOpacity(alpha);
        runEventLoop(timing_.stepMilliseconds);
    }
    MacLog(QStringLiteral("splash closing"));
    window_->close();
    window_.reset();
}
