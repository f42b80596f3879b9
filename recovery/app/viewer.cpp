#include "recovery/app/viewer.h"

#include "pictures/JpegLoader.h"
#include "pictures/PCX.h"
#include "pictures/ReadTiff.h"
#include "platform/desktop/Prompt.h"
#include "platform/desktop/Shell.h"
#include "recovery/app/BitmapFile.h"
#include "recovery/app/aldus.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/helpers.h"

#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIODevice>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QThread>
#include <exception>

namespace {

// The hourglass while a picture loads; the previous cursor comes back however the load ends.
class WaitCursor {
public:
    WaitCursor() : active_(qGuiApp != nullptr && QThread::currentThread() == qGuiApp->thread()) {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    }
    ~WaitCursor() {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool active_;
};

// The extension of a path with its point, upper-cased; empty when the name has none.
QString upperExtension(const QString& path) {
    return path.mid(StripFileExt(path).size()).toUpper();
}

std::unique_ptr<TGraphic> rasterGraphic(QImage image) {
    auto graphic = std::make_unique<TGraphic>();
    graphic->width = image.width();
    graphic->height = image.height();
    graphic->image = std::move(image);
    return graphic;
}

// The decoding itself; reason tells why a known type gave no picture.
std::unique_ptr<TGraphic> decodeByExtension(QIODevice* stream, const QString& path,
                                            QString& reason) {
    const QString ext = upperExtension(path);
    const bool readable = stream != nullptr && stream->isOpen() && stream->isReadable();
    const bool seekable = readable && !stream->isSequential();

    if (ext == QLatin1String(".JPG")) {
        if (!readable) {
            reason = QStringLiteral("the copy cannot be read");
            return nullptr;
        }
        TJpegPicture jpeg = LoadJpeg(*stream);
        if (jpeg.image.isNull()) {
            reason = jpeg.message;
            return nullptr;
        }
        return rasterGraphic(std::move(jpeg.image));
    }
    if (ext == QLatin1String(".PCX")) {
        if (!seekable) {
            reason = QStringLiteral("the copy cannot be read");
            return nullptr;
        }
        TPCXPicture pcx = LoadPCX(*stream);
        if (pcx.image.isNull()) {
            reason = pcx.message;
            return nullptr;
        }
        return rasterGraphic(std::move(pcx.image));
    }
    if (ext == QLatin1String(".WMF") || ext == QLatin1String(".BMP")) {
        // Metafiles go to the bitmap reader as well, which does not read them.
        if (!readable) {
            reason = QStringLiteral("the copy cannot be read");
            return nullptr;
        }
        QImage image = ReadBitmapFile(*stream, reason);
        if (image.isNull())
            return nullptr;
        return rasterGraphic(std::move(image));
    }
    if (!path.isEmpty() && isFilterExtension(path)) {
        TFilterImport imported = ImportViaFilter(path);
        if (imported.metafile.isEmpty()) {
            reason = imported.message;
            return nullptr;
        }
        auto graphic = std::make_unique<TGraphic>();
        graphic->isMetafile = true;
        graphic->width = imported.metafile.width;
        graphic->height = imported.metafile.height;
        graphic->image = std::move(imported.metafile.image);
        return graphic;
    }
    if (ext == QLatin1String(".TIF")) {
        if (!seekable) {
            reason = QStringLiteral("the copy cannot be read");
            return nullptr;
        }
        TTiffPicture tiff = ReadTiff(*stream);
        if (tiff.image.isNull()) {
            reason = tiff.message;
            return nullptr;
        }
        return rasterGraphic(std::move(tiff.image));
    }
    return nullptr;  // no picture for any other type
}

QColor windowColour() {
    return qGuiApp != nullptr ? QGuiApplication::palette().color(QPalette::Base)
                              : QColor(Qt::white);
}

// A plain document sheet for a theme that has no icon for the type.
void drawFallbackIcon(QPainter& painter, const QRect& cell) {
    const int unit = std::max(1, cell.width() / 16);
    const QRect page = cell.adjusted(3 * unit, unit, -3 * unit, -unit);
    const int fold = 4 * unit;
    const QPolygon sheet({page.topLeft(), QPoint(page.right() - fold, page.top()),
                          QPoint(page.right(), page.top() + fold), page.bottomRight(),
                          page.bottomLeft()});
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(Qt::white);
    painter.drawPolygon(sheet);
    painter.drawPolyline(QPolygon({QPoint(page.right() - fold, page.top()),
                                   QPoint(page.right() - fold, page.top() + fold),
                                   QPoint(page.right(), page.top() + fold)}));
    painter.setPen(QColor(160, 160, 160));
    for (int y = page.top() + fold + 2 * unit; y < page.bottom() - unit; y += 2 * unit)
        painter.drawLine(page.left() + 2 * unit, y, page.right() - 2 * unit, y);
    painter.restore();
}

// The large shell icon of the path's name, its top-left corner at ((width - size) / 2,
// (height - size) / 2), on the window colour.
void drawTypeIcon(QImage& bitmap, const QString& path) {
    const int size = GetSystemImageList(true).iconSize;
    const QRect cell((bitmap.width() - size) / 2, (bitmap.height() - size) / 2, size, size);
    QPainter painter(&bitmap);
    painter.fillRect(cell, windowColour());

    QPixmap pixmap;
    if (qGuiApp != nullptr) {
        const int index = GetFileIconIndex(QFileInfo(path).fileName(), kFileAttributeNormal);
        const QIcon icon =
            QIcon::fromTheme(platform::shellIconName(index),
                             QIcon::fromTheme(platform::shellGenericIconName(index)));
        if (!icon.isNull())
            pixmap = icon.pixmap(size, size);
    }
    if (pixmap.isNull())
        drawFallbackIcon(painter, cell);
    else
        painter.drawPixmap(cell, pixmap);
}

}  // namespace

std::unique_ptr<TGraphic> LoadGraphic(QIODevice* stream, const QString& path) {
    WaitCursor wait;
    // A decoder's message waits until the caller is back in the event loop: the caller may be
    // painting, and a box opened now would paint the same window again from inside its paint.
    const platform::DeferredPrompts afterwards(QFileInfo(path).fileName());
    QString reason;
    try {
        auto graphic = decodeByExtension(stream, path, reason);
        if (graphic != nullptr && !graphic->image.isNull())
            return graphic;
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    }
    if (!reason.isEmpty())
        DebugLog(QStringLiteral("LoadGraphic: no picture from %1: %2").arg(path, reason));
    return nullptr;
}

QImage MakeThumbnail(QIODevice* stream, const QString& path, int width, int height) {
    if (width <= 0 || height <= 0)
        return {};
    QImage bitmap(width, height, QImage::Format_RGB32);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::white);

    try {
        if (const auto graphic = LoadGraphic(stream, path)) {
            // Stretched over the whole rectangle; like a GDI rectangle it leaves out the right
            // column and the bottom row.
            if (width > 1 && height > 1) {
                const QImage scaled = graphic->image.scaled(
                    width - 1, height - 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                QPainter painter(&bitmap);
                painter.drawImage(0, 0, scaled);
            }
            return bitmap;
        }
        drawTypeIcon(bitmap, path);
    } catch (const std::exception& e) {
        DebugLog(
            QStringLiteral("MakeThumbnail: %1: %2").arg(path, QString::fromLocal8Bit(e.what())));
    }
    return bitmap;
}

const QImage& TThumbnailList::GetThumbnail(QIODevice* stream, const QString& path,
                                           const TCustomFile* file, int width, int height) {
    for (const auto& thumb : entries_)
        if (thumb->file() == file)
            return thumb->bitmap();

    auto thumb = std::make_unique<TThumb>(file, MakeThumbnail(stream, path, width, height));
    if (entries_.size() < kMaxThumbs) {
        entries_.push_back(std::move(thumb));
        return entries_.back()->bitmap();
    }
    const std::uint32_t slot = cursor_;
    entries_[slot] = std::move(thumb);
    if (++cursor_ >= entries_.size())
        cursor_ = 0;
    return entries_[slot]->bitmap();
}

void TThumbnailList::Clear() {
    entries_.clear();
    cursor_ = 0;
}
