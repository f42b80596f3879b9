// TMainForm: the preview panel of the results window: pictures, texts and media playback of found
// files.
//
// The media player loads asynchronously. viewFile starts it and returns; the player then
// reports that the file was opened (the video is placed and played) or that it cannot be
// played (the file is then tried as a picture). Either report only acts while the file is still
// the one previewed: choosing another file or ending the session closes the player first, and
// a closed player reports nothing.

#include "recovery/app/MediaPlayer.h"
#include "recovery/app/MethodLog.h"
#include "recovery/app/PreviewImage.h"
#include "recovery/app/mainform.h"
#include "recovery/app/viewer.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/RawFile.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

#include <QFile>
#include <QLatin1StringView>
#include <QPainter>
#include <array>
#include <exception>

namespace {

const char* const kNotRecoveredText =
    SourceText("This file was not recovered due to user cancel or invalid format.");
const char* const kLoadingText = SourceText("Loading...");
const char* const kOleStorageText = SourceText(
    "This file is using an OLE storage format that is used by most new file formats like "
    "recent versions of  Microsoft Word, Excel, PowerPoint and many third vendors. Since the "
    "correct file extension could not be detected,  the file has the extension '.MOF'. To get "
    "again access to the file you have to save the file and then rename  the extension (e.g. "
    "to .DOC, .XLT or .PPT) and try to open the file with the right application.");

QString previewTranslated(const char* source) {
    return TranslateText(QString::fromUtf8(source));
}

// The upper-cased extension of a file name, with its point; empty without one.
QString upperExt(const QString& name) {
    return name.mid(StripFileExt(name).size()).toUpper();
}

// Fills the preview image black, writes text white into rect and shows it at once.
void paintText(TPreviewImage& image, const QRect& rect, int flags, const QString& text) {
    QImage& canvas = image.canvas();
    QPainter painter(&canvas);
    painter.fillRect(canvas.rect(), Qt::black);
    painter.setFont(image.font());
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
    painter.end();
    image.repaint();
}

}  // namespace

bool TMainForm::IsMediaFile(const QString& upperExt) {
    static const std::array<QLatin1StringView, 11> kMediaExtensions = {
        QLatin1StringView(".MP3"), QLatin1StringView(".MP2"), QLatin1StringView(".MPG"),
        QLatin1StringView(".WAV"), QLatin1StringView(".RMI"), QLatin1StringView(".MID"),
        QLatin1StringView(".AVI"), QLatin1StringView(".ASF"), QLatin1StringView(".WM"),
        QLatin1StringView(".WMV"), QLatin1StringView(".MOV")};
    for (const QLatin1StringView ext : kMediaExtensions)
        if (upperExt == ext)
            return true;
    return false;
}

std::unique_ptr<QFile> TMainForm::createStreamForRecoveredFile(const TCustomFile& file) const {
    const QString path = workCopyPath(file);
    if (path.isEmpty())
        return nullptr;
    auto stream = std::make_unique<QFile>(path);
    if (!stream->exists() || !stream->open(QIODevice::ReadOnly))
        return nullptr;
    return stream;
}

void TMainForm::createPreview() {
    MediaPlayer1 = new TMediaPlayer(Panel1);
    MediaPlayer1->setObjectName(QStringLiteral("MediaPlayer1"));
    MediaPlayer1->setDisplay(Panel1);
    MediaPlayer1->OnOpened = [this] { mediaOpened(); };
    MediaPlayer1->OnFailed = [this](const QString& reason) { mediaFailed(reason); };
    MediaPlayer1->OnNotify = [this](bool success) { MediaPlayer1Notify(success); };
    MediaPlayer1->OnVideoSize = [this] { placeVideo(); };
}

void TMainForm::closeMedia() {
    MediaPlayer1->Notify = false;
    MediaPlayer1->close();
    mediaFile_ = nullptr;
}

void TMainForm::closePreview() {
    closeMedia();
    Image2->clearPicture();
    Panel1->repaint();
}

void TMainForm::viewFile(TCustomFile* file) {
    MethodLog log("viewFile");
    if (file == PreviewFile)
        return;
    PreviewFile = file;
    closePreview();
    if (file == nullptr)
        return;

    previewFile(*file, true);
}

void TMainForm::previewFile(TCustomFile& file, bool tryPlayer) {
    Busy = true;
    updateStatusBar();
    try {
        if (const std::unique_ptr<QFile> stream = createStreamForRecoveredFile(file)) {
            if (!tryPlayer || !IsMediaFile(upperExt(file.name)) || !startPlayer(file))
                showPicture(file, *stream);
            displayFileInfo(file);
        } else {
            displayText(previewTranslated(kNotRecoveredText));
        }
    } catch (const std::exception& e) {
        DebugLog(QStringLiteral("TMainForm.viewFile: ") + QString::fromLocal8Bit(e.what()));
    }
    Busy = false;
    updateStatusBar();
}

bool TMainForm::startPlayer(TCustomFile& file) {
    MediaPlayer1->FileName = workCopyPath(file);
    if (MediaPlayer1->FileName.isEmpty())
        return false;
    MediaPlayer1->setDisplay(Panel1);
    showLoading();
    MediaPlayer1->Notify = true;
    mediaFile_ = &file;
    if (MediaPlayer1->open())
        return true;
    DebugLog(QStringLiteral("TMainForm.viewFile: the player cannot open ") +
             MediaPlayer1->FileName);
    closeMedia();
    return false;
}

void TMainForm::showLoading() {
    const QImage& canvas = Image2->canvas();
    paintText(*Image2,
              QRect(50, 50, std::max(1, canvas.width() - 50), std::max(1, canvas.height() - 50)),
              Qt::AlignLeft | Qt::AlignTop, previewTranslated(kLoadingText));
}

void TMainForm::showPicture(const TCustomFile& file, QFile& stream) {
    showLoading();
    // The decoders report no progress of their own: busy around the whole decode.
    Image2Progress(0);
    const std::unique_ptr<TGraphic> graphic = LoadGraphic(&stream, workCopyPath(file));
    Image2Progress(100);
    Image2->clearPicture();
    if (graphic == nullptr)
        return;
    if (graphic->isMetafile && graphic->width > 0 && graphic->height > 0)
        Image2->setPicture(graphic->image.scaled(graphic->width, graphic->height,
                                                 Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    else
        Image2->setPicture(graphic->image);
    if (isVisible())
        activateWindow();
}

void TMainForm::mediaOpened() {
    if (mediaFile_ == nullptr || mediaFile_ != PreviewFile) {
        // Not the file previewed now: it is not played, and the preview stays as it is.
        closeMedia();
        return;
    }
    Image2->clearPicture();
    Image2->repaint();
    placeVideo();
    MediaPlayer1->play();
    if (isVisible())
        activateWindow();
}

void TMainForm::placeVideo() {
    // The video keeps its own size, centred in the panel; audio shows no video window.
    const QRect own = MediaPlayer1->defaultDisplayRect();
    if (own.isEmpty()) {
        MediaPlayer1->setDisplayRect(QRect());
        return;
    }
    const int x = (Panel1->width() - own.width() - 1) / 2;
    const int y = (Panel1->height() - own.height() - 1) / 2;
    MediaPlayer1->setDisplayRect(QRect(x, y, 0, 0));
}

void TMainForm::mediaFailed(const QString& reason) {
    TCustomFile* const file = mediaFile_;
    DebugLog(QStringLiteral("TMainForm.viewFile: the player cannot play ") +
             MediaPlayer1->FileName + QStringLiteral(": ") + reason);
    closeMedia();
    // Another file may be previewed by now, or none.
    if (file == nullptr || file != PreviewFile)
        return;
    MethodLog log("viewFile");
    previewFile(*file, false);
}

void TMainForm::displayText(const QString& text) {
    DebugLog(QStringLiteral("TMainForm.displayText: ") + text);
    paintText(*Image2, Image2->canvas().rect().adjusted(10, 10, -10, -10),
              Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
}

void TMainForm::displayFileInfo(const TCustomFile& file) {
    if (dynamic_cast<const TRawFile*>(&file) != nullptr && upperExt(file.name) == ".MOF")
        displayText(previewTranslated(kOleStorageText));
}

void TMainForm::MediaPlayer1Notify(bool success) {
    if (success) {
        const int mode = MediaPlayer1->mode();
        if (MediaPlayer1->position() == MediaPlayer1->length())
            displayText(MediaModeNames[TMediaPlayer::mpStopped]);
        else if (mode >= 0 && static_cast<std::size_t>(mode) < MediaModeNames.size())
            displayText(MediaModeNames[static_cast<std::size_t>(mode)]);
    }
    MediaPlayer1->Notify = true;
}

void TMainForm::Image2Progress(int percent) {
    Busy = percent < 100;
    updateStatusBar();
}
