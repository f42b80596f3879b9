#pragma once
// The splash window: the picture "splash.png" beside the program, faded in at start and kept
// at full strength for a minimum time before it fades out. The waits run the event loop in
// short steps, so events are handled while it fades. Main thread only.

#include <QElapsedTimer>
#include <QWidget>
#include <memory>

class SplashController {
public:
    struct Timing {
        int stepMilliseconds = 20;
        int minimumMilliseconds = 3000;  // at full strength, counted from the end of the fade-in
    };

    SplashController() : SplashController(Timing{}) {}
    explicit SplashController(Timing timing);
    ~SplashController();
    SplashController(const SplashController&) = delete;
    SplashController& operator=(const SplashController&) = delete;

    // Builds the window and fades it in. Without the picture nothing is shown.
    void show();
    // Waits out the minimum time, fades out and closes; nothing when there is no window.
    void close();
    QWidget* window() const { return window_.get(); }

private:
    void runEventLoop(int milliseconds);

    Timing timing_;
    std::unique_ptr<QWidget> window_;
    QElapsedTimer splashStartTime_;
};
