#pragma once
// The searching animation of the progress window: a magnifying glass that circles over a
// folder. It shows one frame at a time; the progress window steps it once per poll.

#include <QWidget>

class TFindAnimation : public QWidget {
public:
    static constexpr int kFrameCount = 12;

    explicit TFindAnimation(QWidget* parent = nullptr);

    // Frame 1 to kFrameCount; other values are taken modulo the count.
    void setFrame(int frame);
    int frame() const { return frame_; }

    QSize sizeHint() const override { return QSize(80, 50); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int frame_ = 1;
};
