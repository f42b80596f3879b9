// Feeds arbitrary bytes to the JPEG and bitmap loaders of the preview as the copy of a found
// ".JPG" or ".BMP" file; the first byte chooses which. A JPEG picture stays within the loader's
// size limit, and the loader never reads past the scan after its limit.

#include "pictures/JpegLoader.h"
#include "recovery/app/BitmapFile.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    if ((data[0] & 1) == 0) {
        const TJpegPicture picture = LoadJpeg(buffer);
        if (picture.scans > kMaxJpegScans + 1)
            __builtin_trap();
        if (!picture.image.isNull() &&
            static_cast<std::uint64_t>(picture.image.sizeInBytes()) > kMaxJpegPictureBytes)
            __builtin_trap();
    } else {
        QString reason;
        const QImage image = ReadBitmapFile(buffer, reason);
        if (image.isNull() && reason.isEmpty())
            __builtin_trap();
    }
    return 0;
}
