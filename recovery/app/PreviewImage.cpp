/*
 * Draws the picture scaled to fit and centred, or lends a black bitmap of the widget's own size
 * that then becomes the picture. canvas_ marks picture_ as such a bitmap, so canvas() reuses it
 * until the size changes or setPicture replaces it.
 */
#include "recovery/app/PreviewImage.h"

#include <QPainter>
#include <algorithm>

TPreviewImage::TPreviewImage(QWidget* parent) : QWidget(parent) {
    // With an ignored size policy, layouts size the widget freely, whatever the picture's size.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setMinimumSize(0, 0);
}

void TPreviewImage::setPicture(const QImage& picture) {
    picture_ = picture;
    canvas_ = false;
    update();
}

void TPreviewImage::clearPicture() {
    setPicture(QImage());
}

QImage& TPreviewImage::canvas() {
    // Each side is at least 1, so a zero-sized widget still gets a valid 1x1 image.
    const QSize size(std::max(1, width()), std::max(1, height()));
    // A size change discards what was drawn and starts again from black.
    if (!canvas_ || picture_.size() != size) {
        picture_ = QImage(size, QImage::Format_RGB32);
        picture_.fill(Qt::black);
        canvas_ = true;
    }
    return picture_;
}

void TPreviewImage::paintEvent(QPaintEvent*) {
    if (picture_.isNull() || width() <= 0 || height() <= 0)
        return;
    // The largest rectangle of the picture's proportions that fits, centred.
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    if (fitted.isEmpty())
        return;
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}
