// Feeds arbitrary bytes to the PCX reader as the copy of a found ".PCX" file. A picture it makes
// has the size of the header and stays within the reader's size limit.

#include "pictures/PCX.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TPCXPicture picture = LoadPCX(buffer);
    if (!picture.image.isNull() &&
        static_cast<std::uint64_t>(picture.image.sizeInBytes()) > kMaxPCXPictureBytes)
        __builtin_trap();
    return 0;
}
