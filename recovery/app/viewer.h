#pragma once
// Pictures of found files: LoadGraphic decodes the work-folder copy of a file by its extension,
// MakeThumbnail scales the picture (or the file type's icon) into a bitmap of a given size, and
// TThumbnailList keeps the bitmaps of the thumbnail view so that scrolling decodes nothing twice.
// Everything runs on the GUI thread.

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;
class TCustomFile;

// A picture made by LoadGraphic.
struct TGraphic {
    QImage image;
    // True for a picture an import filter made; it is shown at width x height.
    bool isMetafile = false;
    int width = 0;
    int height = 0;
};

// Decodes the file whose copy starts at the stream's current position, choosing the decoder by
// the upper-cased extension of path: ".JPG" JPEG, ".PCX" PCX, ".WMF" and ".BMP" Windows bitmap,
// an extension an import filter claims (by path, which must then not be empty), ".TIF" TIFF.
// Anything else, a stream that is null or not readable, and every decoding error give null
// (the reason goes to the debug log). The mouse cursor is the hourglass while it runs. A message
// of a decoder is not shown while it runs but afterwards from the event loop, with the file's
// name as its caption, so that it is safe to call while a window paints.
std::unique_ptr<TGraphic> LoadGraphic(QIODevice* stream, const QString& path);

// A bitmap of exactly width x height (null when either is not positive or it cannot be
// allocated): the picture of LoadGraphic stretched into the rectangle (0, 0)-(width - 1,
// height - 1), right and bottom edges excluded; without a picture, the large shell icon of the
// path's name centred on it. The rest of the bitmap is white.
QImage MakeThumbnail(QIODevice* stream, const QString& path, int width, int height);

// One cached thumbnail: the found file (not owned) and its bitmap.
class TThumb {
public:
    TThumb(const TCustomFile* file, QImage bitmap) : file_(file), bitmap_(std::move(bitmap)) {}

    const TCustomFile* file() const { return file_; }
    const QImage& bitmap() const { return bitmap_; }

private:
    const TCustomFile* file_;
    QImage bitmap_;
};

// The thumbnails of one session, at most kMaxThumbs; when full, each new one replaces the entry
// at a cursor that goes round the list.
class TThumbnailList {
public:
    static constexpr std::size_t kMaxThumbs = 2048;

    // The cached bitmap of file; made with MakeThumbnail (stream, path, width, height) on the
    // first request. A cached bitmap is returned whatever size is asked for. The reference stays
    // valid until the entry is replaced or the list cleared.
    const QImage& GetThumbnail(QIODevice* stream, const QString& path, const TCustomFile* file,
                               int width, int height);
    // Frees every entry and puts the cursor back to 0.
    void Clear();

    std::size_t count() const { return entries_.size(); }
    const TThumb& entry(std::size_t index) const { return *entries_.at(index); }
    std::uint32_t cursor() const { return cursor_; }

private:
    std::vector<std::unique_ptr<TThumb>> entries_;
    std::uint32_t cursor_ = 0;
};
