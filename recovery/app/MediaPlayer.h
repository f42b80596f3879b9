#pragma once
// The preview's media player: plays an audio or video file with Qt Multimedia and shows the
// video in a window placed inside a display widget. It answers like a device-style media
// player: a mode (not ready, stopped, playing, recording, seeking, paused, open), a position
// and a length, and one notification after a command completes when notification was asked
// for.
//
// Opening is asynchronous: open() only starts loading. OnOpened follows once the file can be
// played, OnFailed when it cannot be opened or played. Both only ever follow the open() that is
// still current: close() and a new open() drop whatever the previous file still reports. The
// handlers run on the GUI thread from the event loop, never from inside a call of this class
// that the caller made (except close(), which calls none).

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

class QAudioOutput;
class QMediaPlayer;
class QVideoFrame;
class QVideoSink;
class QWidget;

class TMediaPlayer : public QObject {
public:
    // The modes, numbered as the results window's names of them.
    enum TMPModes : int {
        mpNotReady = 0,
        mpStopped = 1,
        mpPlaying = 2,
        mpRecording = 3,
        mpSeeking = 4,
        mpPaused = 5,
        mpOpen = 6
    };

    explicit TMediaPlayer(QObject* parent = nullptr);
    ~TMediaPlayer() override;
    TMediaPlayer(const TMediaPlayer&) = delete;
    TMediaPlayer& operator=(const TMediaPlayer&) = delete;

    // The file the next open() loads.
    QString FileName;
    // When true, the next completed command (open, the end of playback, a failure) calls
    // OnNotify once and clears the flag; the handler sets it again for the one after.
    bool Notify = false;

    // The widget the video is shown in; the video window becomes its child. Null: no video.
    void setDisplay(QWidget* display);
    QWidget* display() const { return display_; }

    // Starts loading FileName. False when it cannot even start (no file name, no such file).
    bool open();
    // Stops playing, unloads the file and hides the video window. No notification follows.
    void close();
    void play();

    // Not ready until a file is open; then stopped, playing or paused. Recording, seeking and
    // open (a drive door) do not occur with files.
    TMPModes mode() const;
    // In milliseconds. At the end of the media the position equals the length.
    std::int64_t position() const;
    std::int64_t length() const;
    bool isOpen() const { return opened_; }
    bool hasVideo() const;

    // The video's own size at (0, 0); empty for audio or before the first picture size is known.
    QRect defaultDisplayRect() const;
    // Places the video window in the display widget. A zero width or height keeps the video's
    // own size in that direction.
    void setDisplayRect(const QRect& rect);
    QRect displayRect() const { return displayRect_; }

    // The file of the current open() can be played.
    std::function<void()> OnOpened;
    // The file of the current open() cannot be opened or played.
    std::function<void(const QString& reason)> OnFailed;
    // A command completed while Notify was set; success is false when it ended in a failure.
    std::function<void(bool success)> OnNotify;
    // The video's own size became known or changed while a file is open.
    std::function<void()> OnVideoSize;

private:
    void createPlayer();
    void createVideo();
    void onStatus();
    void onFrame(const QVideoFrame& frame);
    void onError(const QString& reason);
    void sendNotify(bool success);
    void placeVideo();

    QMediaPlayer* player_ = nullptr;
    QAudioOutput* audio_ = nullptr;
    QVideoSink* sink_ = nullptr;
    // The video window, a child of the display widget; gone with it when that goes first.
    QPointer<QWidget> video_;
    // The size of the last video frame; empty before the first.
    QSize frameSize_;
    QWidget* display_ = nullptr;
    QRect displayRect_;
    // Between open() and close(): events of this file count.
    bool loading_ = false;
    // Inside open(): a refusal there is returned, not reported.
    bool opening_ = false;
    // Counts open() and close() calls, so that a queued report of an earlier file is dropped.
    std::uint64_t serial_ = 0;
    bool opened_ = false;
    bool failed_ = false;
};
