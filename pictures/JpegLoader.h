#pragma once
// JPEG decoding through libjpeg (version-62 interface) with the speed-first settings: fast
// integer inverse DCT, one-pass colour quantization and ordered dithering. Library errors come
// back as a null picture with the reason; the library never ends the program. A file that ends
// early still gives a picture of the full size: the library fills the missing part and only warns.
// A file with more than kMaxJpegScans scans gives no picture.

#include <QImage>
#include <QString>
#include <cstdint>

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

// Decodes the JPEG file that starts at the stream's current position, reading to its end.
TJpegPicture LoadJpeg(QIODevice& stream);
