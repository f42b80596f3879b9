#pragma once
// Decoder for uncompressed baseline TIFF pictures: bilevel, 4- and 8-bit grey, 1-, 4- and 8-bit
// palette and 24-bit RGB. Each directory of the file is decoded in turn and a later picture
// replaces an earlier one, so a file with a main image and a thumbnail ends with the thumbnail.
//
// The reader's errors are shown in a plain English message box (platform::showPrompt; a caller
// that may be painting defers it with platform::DeferredPrompts) and also handed back, so that
// the caller can log them.

#include <QImage>
#include <QString>
#include <cstdint>

class QIODevice;

struct TTiffPicture {
    QImage image;     // null when no directory gave a picture
    QString message;  // the message that was shown, empty when none was
};

// Pictures needing more bytes than this are not made ("Out Of Memory ").
inline constexpr std::uint64_t kMaxTiffPictureBytes = 256ull << 20;

// Decodes the TIFF file that starts at the stream's current position. The stream must be
// seekable.
TTiffPicture ReadTiff(QIODevice& stream);
