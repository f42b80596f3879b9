/*
 * Picks a decoder by content. A file starting with FF D8 FF goes to the JPEG loader after a bound
 * on its scan count; any other file goes to Qt's image reader with a scaled read size. The mapping
 * is only used to look at the bytes, and the loader is handed the open file.
 */
#include "mac/app/ContentThumbnail.h"

#include "pictures/JpegLoader.h"
#include "pictures/JpegScans.h"

#include <QFile>
#include <QImageReader>
#include <span>

QImage ContentThumbnail(const QString& path, QSize size, const std::function<bool()>& stop,
                        QString& why) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
        return {};
    }
    const qint64 length = file.size();
    // An empty file, or one that cannot be mapped, leaves bytes empty and so goes to Qt's reader.
    uchar* mapped = length > 0 ? file.map(0, length) : nullptr;
    const std::span<const std::uint8_t> bytes(mapped,
                                              mapped ? static_cast<std::size_t>(length) : 0);
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        // Every scan costs the decoder a walk over the whole picture: a file of more scans
        // than any encoder writes is not decoded at all.
        if (CountJpegScans(bytes, kMaxJpegScans) > kMaxJpegScans) {
            why = QStringLiteral("more than %1 JPEG scans").arg(kMaxJpegScans);
            return {};
        }
        TJpegPicture picture = LoadJpeg(file, {size, stop});
        if (picture.image.isNull())
            why = picture.message;
        return std::move(picture.image);
    }
    if (mapped)
        file.unmap(mapped);
    file.close();
    QImageReader reader(path);
    const QSize full = reader.size();
    // Example: a 4000x3000 picture for a 200x200 box is read at 200x150, while a picture that
    // already fits keeps its own size.
    if (full.isValid() && (full.width() > size.width() || full.height() > size.height()))
        reader.setScaledSize(full.scaled(size, Qt::KeepAspectRatio));
    return reader.read();
}
