#pragma once
// Windows bitmap files (".BMP", and ".WMF", which go to the same reader) for the preview and
// thumbnails, read by Qt's bitmap reader alone: the content never chooses another reader.

#include <QImage>
#include <QString>

class QIODevice;

// Reads the bitmap file that starts at the stream's current position; a null picture, with the
// reader's reason in reason, when it gives none.
QImage ReadBitmapFile(QIODevice& stream, QString& reason);
