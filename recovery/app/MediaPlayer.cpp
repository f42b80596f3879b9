#include "recovery/app/MediaPlayer.h"

#include <QAudioOutput>
#include <QFileInfo>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QPainter>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWidget>

namespace {

// The video window: the last frame of the player, stretched over the widget.
class TVideoView : public QWidget {
public:
    explicit TVideoView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void setFrame(const QImage& frame) {
        frame_ = frame;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (frame_.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), frame_);
    }

private:
    QImage frame_;
};

}  // namespace

TMediaPlayer::TMediaPlayer(QObject* parent) : QObject(parent) {}

void TMediaPlayer::createPlayer() {
    // Made on the first open only: the media back-end and the sound server are not touched
    // by a window that never plays anything.
    if (player_ != nullptr)
        return;
    player_ = new QMediaPlayer(this);
    audio_ = new QAudioOutput(this);
    player_->setAudioOutput(audio_);
    // Frames arrive through a sink of ours and are painted by a plain widget: no native
    // window, so the video shows the same on every platform plugin.
    sink_ = new QVideoSink(this);
    player_->setVideoSink(sink_);
    connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this] { onStatus(); });
    connect(player_, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& reason) { onError(reason); });
    // The sink may report from the back-end's thread while it holds its own lock: the frame is
    // taken over later, from the event loop, and the sink is not asked for anything.
    connect(
        sink_, &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame& frame) { onFrame(frame); }, Qt::QueuedConnection);
    createVideo();
}

void TMediaPlayer::createVideo() {
    if (display_ == nullptr || video_ != nullptr)
        return;
    video_ = new TVideoView(display_);
    video_->setObjectName(QStringLiteral("MediaPlayer1Display"));
    video_->hide();
}

void TMediaPlayer::onFrame(const QVideoFrame& frame) {
    if (!opened_ || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    if (video_ != nullptr)
        static_cast<TVideoView*>(video_.data())->setFrame(image);
    if (image.size() != frameSize_) {
        frameSize_ = image.size();
        if (OnVideoSize)
            OnVideoSize();
    }
}

TMediaPlayer::~TMediaPlayer() {
    // Nothing reports back while the player goes.
    OnOpened = nullptr;
    OnFailed = nullptr;
    OnNotify = nullptr;
    OnVideoSize = nullptr;
    close();
    delete video_;
}

void TMediaPlayer::setDisplay(QWidget* display) {
    if (display == display_)
        return;
    delete video_;
    display_ = display;
    createVideo();
}

bool TMediaPlayer::open() {
    close();
    if (FileName.isEmpty() || !QFileInfo(FileName).isFile())
        return false;
    createPlayer();
    loading_ = true;
    opening_ = true;
    player_->setSource(QUrl::fromLocalFile(FileName));
    opening_ = false;
    // A back-end may refuse the file at once; that is a failed open, not a later report.
    if (failed_ || player_->error() != QMediaPlayer::NoError ||
        player_->mediaStatus() == QMediaPlayer::InvalidMedia) {
        loading_ = false;
        failed_ = true;
        return false;
    }
    // Loaded at once: reported from the event loop like any later load.
    if (player_->mediaStatus() == QMediaPlayer::LoadedMedia) {
        const std::uint64_t serial = serial_;
        QMetaObject::invokeMethod(
            this,
            [this, serial] {
                if (serial == serial_)
                    onStatus();
            },
            Qt::QueuedConnection);
    }
    return true;
}

void TMediaPlayer::close() {
    const bool wasActive = loading_ || opened_;
    ++serial_;
    loading_ = false;
    opened_ = false;
    failed_ = false;
    displayRect_ = QRect();
    frameSize_ = QSize();
    if (video_ != nullptr) {
        static_cast<TVideoView*>(video_.data())->setFrame(QImage());
        video_->hide();
    }
    if (player_ != nullptr && (wasActive || !player_->source().isEmpty())) {
        player_->stop();
        player_->setSource(QUrl());
    }
}

void TMediaPlayer::play() {
    if (opened_ && player_ != nullptr)
        player_->play();
}

TMediaPlayer::TMPModes TMediaPlayer::mode() const {
    if (!opened_)
        return mpNotReady;
    switch (player_->playbackState()) {
        case QMediaPlayer::PlayingState:
            return mpPlaying;
        case QMediaPlayer::PausedState:
            return mpPaused;
        case QMediaPlayer::StoppedState:
            break;
    }
    return mpStopped;
}

std::int64_t TMediaPlayer::position() const {
    if (!opened_)
        return 0;
    if (player_->mediaStatus() == QMediaPlayer::EndOfMedia)
        return length();
    return player_->position();
}

std::int64_t TMediaPlayer::length() const {
    return opened_ ? player_->duration() : 0;
}

bool TMediaPlayer::hasVideo() const {
    return opened_ && video_ != nullptr && player_->hasVideo();
}

QRect TMediaPlayer::defaultDisplayRect() const {
    if (!hasVideo())
        return {};
    QSize size = frameSize_;
    if (size.isEmpty())
        size = player_->metaData().value(QMediaMetaData::Resolution).toSize();
    return size.isEmpty() ? QRect() : QRect(QPoint(0, 0), size);
}

void TMediaPlayer::setDisplayRect(const QRect& rect) {
    displayRect_ = rect;
    placeVideo();
}

void TMediaPlayer::placeVideo() {
    if (video_ == nullptr)
        return;
    const QRect own = defaultDisplayRect();
    const int width = displayRect_.width() > 0 ? displayRect_.width() : own.width();
    const int height = displayRect_.height() > 0 ? displayRect_.height() : own.height();
    if (!hasVideo() || width <= 0 || height <= 0) {
        video_->hide();
        return;
    }
    video_->setGeometry(displayRect_.x(), displayRect_.y(), width, height);
    video_->show();
    video_->raise();
}

void TMediaPlayer::onStatus() {
    if (!loading_ && !opened_)
        return;
    switch (player_->mediaStatus()) {
        case QMediaPlayer::LoadedMedia:
            if (loading_ && !opening_ && !failed_) {
                loading_ = false;
                opened_ = true;
                if (OnOpened)
                    OnOpened();
                // The handler may have closed the player or opened another file.
                if (opened_)
                    sendNotify(true);
            }
            break;
        case QMediaPlayer::EndOfMedia:
            if (opened_)
                sendNotify(true);
            break;
        case QMediaPlayer::InvalidMedia:
            onError(player_->errorString().isEmpty() ? QStringLiteral("invalid media")
                                                     : player_->errorString());
            break;
        default:
            break;
    }
}

void TMediaPlayer::onError(const QString& reason) {
    if ((!loading_ && !opened_) || failed_)
        return;
    failed_ = true;
    // A refusal inside open() is its return value.
    if (opening_)
        return;
    const auto onFailed = OnFailed;
    sendNotify(false);
    if (onFailed)
        onFailed(reason);
}

void TMediaPlayer::sendNotify(bool success) {
    if (!Notify)
        return;
    Notify = false;
    if (OnNotify)
        OnNotify(success);
}
