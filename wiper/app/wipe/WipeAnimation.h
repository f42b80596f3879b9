#pragma once
// The small looping animation of the progress dialog: a page whose lines are overwritten by a
// sweeping bar, over and over. It draws on a transparent background and plays while it is
// visible. GUI thread only.

#include <QTimer>
#include <QWidget>

class WipeAnimation : public QWidget {
public:
    explicit WipeAnimation(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer timer_;
    int frame_ = 0;
};
