// Feeds arbitrary bytes to the TIFF reader as the copy of a found ".TIF" file. Its message boxes
// are answered at once; any picture it makes must have a size a TIFF directory can give.

#include "pictures/ReadTiff.h"
#include "platform/desktop/Prompt.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScopedPromptHandler quiet(
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; });
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const TTiffPicture picture = ReadTiff(buffer);
    if (!picture.image.isNull() &&
        (picture.image.width() >= 65536 || picture.image.height() >= 65536))
        __builtin_trap();
    return 0;
}
