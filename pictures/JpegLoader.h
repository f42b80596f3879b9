#pragma once
// JPEG decoding through libjpeg (version-62 interface) with the speed-first settings: fast
// integer inverse DCT, one-pass colour quantization and ordered dithering. Library errors come
// back as a null picture with the reason; the library never ends the program. A file that ends
// early still gives a picture of the full size: the library fills the missing part and only warns.
// A file with more than kMaxJpegScans scans gives no picture.

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <functional>

class QIODevice;

// Pictures needing more bytes than this (four per pixel) are not made.
inline constexpr std::uint64_t kMaxJpegPictureBytes = 512ull << 20;
// Working memory the library may use beside the picture (coefficient buffers of progressive
// files); a file that needs more is refused.
inline constexpr std::uint64_t kMaxJpegWorkingMemory = 1024ull << 20;

// Scans a file may have. Encoders write one (baseline) or about ten (progressive), tuned
// scripts a few dozen; every scan of a progressive file costs a walk over the whole picture, so a
// file of thousands of tiny scans would keep the decoder busy for minutes. The decoder gives up
// at the first scan beyond this.
inline constexpr int kMaxJpegScans = 300;

struct TJpegPicture {
    QImage image;      // Format_RGB32; null when the file gave no picture
    QString message;   // why there is no picture, or the first warning of one that was made
    int warnings = 0;  // warnings of the library (data cut short, corrupt data)
    int scans = 0;     // scans the library began to read
};

// How a picture is wanted.
struct TJpegRequest {
    // A box the picture is shown in: the decoder makes the picture at the smallest of its scales
    // (1/8 to 8/8) at which the picture, kept in proportion, still covers what it shows of the
    // box, never larger than the file's own size. Empty: the file's own size. A progressive
    // file still needs its working memory at full size; kMaxJpegWorkingMemory holds for both.
    QSize fitInto;
    // Asked between pieces of work (at least once per row of blocks); true ends the decode with
    // no picture. It is called on the decoding thread.
    std::function<bool()> stop;
};

// Decodes the JPEG file that starts at the stream's current position, reading to its end.
TJpegPicture LoadJpeg(QIODevice& stream, const TJpegRequest& request = {});

// The scale (in eighths, 1 to 8) at which a width x height picture is decoded for a box.
int JpegScaleEighths(std::uint32_t width, std::uint32_t height, QSize box);
