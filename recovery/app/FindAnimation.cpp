/*
 * Draws a fixed-size folder with a magnifying glass that circles over it, one position per frame.
 * setFrame folds any frame number into 1..kFrameCount and repaints only when the folded value
 * changes.
 */
#include "recovery/app/FindAnimation.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <numbers>

TFindAnimation::TFindAnimation(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void TFindAnimation::setFrame(int frame) {
    // The added kFrameCount undoes C++'s negative remainder: with kFrameCount 8, frame 0 gives 8,
    // 9 gives 1 and -1 gives 7.
    const int normalized = ((frame - 1) % kFrameCount + kFrameCount) % kFrameCount + 1;
    if (normalized == frame_)
        return;
    frame_ = normalized;
    update();
}

void TFindAnimation::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    // The folder: a back panel with a tab, a sheet of paper and a front flap.
    const QRectF folder(14, 14, 46, 30);
    const QColor outline(120, 90, 20);
    p.setPen(QPen(outline, 1));
    QPainterPath back;
    back.moveTo(folder.left(), folder.bottom());
    back.lineTo(folder.left(), folder.top() - 4);
    back.lineTo(folder.left() + 14, folder.top() - 4);
    back.lineTo(folder.left() + 18, folder.top());
    back.lineTo(folder.right(), folder.top());
    back.lineTo(folder.right(), folder.bottom());
    back.closeSubpath();
    p.setBrush(QColor(222, 180, 60));
    p.drawPath(back);
    // The sheet is drawn after the back panel and before the front flap, so the flap covers its
    // lower part.
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(150, 150, 150), 1));
    p.drawRect(QRectF(folder.left() + 6, folder.top() - 2, folder.width() - 14, 20));
    p.setPen(QPen(outline, 1));
    p.setBrush(QColor(245, 208, 90));
    QPainterPath front;
    front.moveTo(folder.left(), folder.bottom());
    front.lineTo(folder.left() + 4, folder.top() + 8);
    front.lineTo(folder.right() + 4, folder.top() + 8);
    front.lineTo(folder.right(), folder.bottom());
    front.closeSubpath();
    p.drawPath(front);

    // The glass circles once over the folder in kFrameCount frames.
    const double angle = 2.0 * std::numbers::pi * (frame_ - 1) / kFrameCount;
    const QPointF centre(folder.center().x() + 16.0 * std::cos(angle),
                         folder.center().y() - 4.0 + 9.0 * std::sin(angle));
    const double radius = 9.0;
    p.setPen(QPen(QColor(60, 60, 60), 4, Qt::SolidLine, Qt::RoundCap));
    // The handle runs diagonally down-right from about the rim outward and is drawn before the
    // lens, so the lens covers its inner end.
    p.drawLine(centre + QPointF(radius * 0.7, radius * 0.7),
               centre + QPointF(radius * 1.6, radius * 1.6));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    p.setBrush(QColor(200, 230, 255, 160));
    p.drawEllipse(centre, radius, radius);
}
