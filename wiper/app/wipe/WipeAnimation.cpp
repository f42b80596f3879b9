/*
 * Draws a looping page-wipe animation whose frame counter advances on a timer that runs only while
 * the widget is shown. Each tick moves to the next of 24 frames and repaints, and paintEvent
 * places the sweep bar from the frame number and leaves out the lines above it.
 */
#include "wiper/app/wipe/WipeAnimation.h"

#include <QPainter>

namespace {
constexpr int kFrames = 24;
constexpr int kLines = 8;
// At 80 ms per frame, one sweep of 24 frames takes about 1.9 seconds.
constexpr int kFrameMilliseconds = 80;
}  // namespace

WipeAnimation::WipeAnimation(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    timer_.setInterval(kFrameMilliseconds);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kFrames;
        update();
    });
}

void WipeAnimation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF page =
        QRectF(rect()).adjusted(width() * 0.2, height() * 0.1, -width() * 0.2, -height() * 0.1);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1.5));
    painter.setBrush(palette().color(QPalette::Base));
    painter.drawRect(page);

    // Lines above the bar are wiped; those below still carry text.
    const double sweep = page.top() + page.height() * frame_ / (kFrames - 1);
    const double step = page.height() / (kLines + 1);
    for (int i = 1; i <= kLines; ++i) {
        const double y = page.top() + step * i;
        if (y < sweep)
            continue;
        // Every third line ends 35% short of the right edge, the others 12% short.
        const double right = page.right() - page.width() * (i % 3 == 0 ? 0.35 : 0.12);
        painter.setPen(QPen(palette().color(QPalette::Text), 2));
        painter.drawLine(QPointF(page.left() + page.width() * 0.12, y), QPointF(right, y));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRect(QRectF(page.left() - 4, sweep - 3, page.width() + 8, 6));
}

// The timer starts and stops with visibility, so a hidden window causes no repaints.
void WipeAnimation::showEvent(QShowEvent*) {
    timer_.start();
}

void WipeAnimation::hideEvent(QHideEvent*) {
    timer_.stop();
}
