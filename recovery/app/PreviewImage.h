#pragma once
// The picture of the preview panel: fills its parent, shows its picture proportionally
// stretched to fit and centred, and lends a bitmap of its own size to draw texts on.

#include <QImage>
#include <QWidget>

class TPreviewImage : public QWidget {
public:
    explicit TPreviewImage(QWidget* parent = nullptr);

    // Shows picture (a null picture empties the image).
    void setPicture(const QImage& picture);
    void clearPicture();
    const QImage& picture() const { return picture_; }

    // A bitmap of the image's size to draw on; it becomes the picture. The bitmap of an earlier
    // call is handed out again while the image keeps its size and no other picture was set.
    // Call update() or repaint() after drawing.
    QImage& canvas();

    QSize sizeHint() const override { return {160, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
    bool canvas_ = false;
};
