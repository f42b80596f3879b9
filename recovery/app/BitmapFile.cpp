/*
 * Reads a picture with Qt's BMP reader alone, format detection off, and copies the reader's error
 * text into reason on failure.
 */
#include "recovery/app/BitmapFile.h"

#include <QImageReader>

QImage ReadBitmapFile(QIODevice& stream, QString& reason) {
    QImageReader reader(&stream, "bmp");
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull())
        reason = reader.errorString();
    return image;
}
