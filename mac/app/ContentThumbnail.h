#pragma once
// The picture of a recovered file's content for its thumbnail cell. JPEG files (known by their
// start marker, whatever their name) go through the picture loader, decoded at the smallest
// scale that still fills the cell and within its memory and scan bounds; other pictures through
// Qt's readers, scaled while they are read.
//
// Any thread: it touches no widget and writes no log.

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

// The picture, no smaller than it shows in a box of size (unless the file's own is), or a null
// image: for a JPEG file with why (a file that is no picture has none, and no why). stop is
// asked while a JPEG file is decoded; true ends the decode.
QImage ContentThumbnail(const QString& path, QSize size, const std::function<bool()>& stop,
                        QString& why);
