// libFuzzer target for photo finishing: the input is a recovered copy. The first byte picks the
// copy's extension (TIFF most often, then CRW, X3F, RAF), the rest is the copy. Whatever the
// bytes say, finishing may only shorten the copy, never lengthen it. Built twice: with the
// recovery program's rules and (TEMBRIX_MAC_RULES) with the Mac program's, whose TIFF walk has no
// entry, strip or XMP limits.

#include "carving/imagedet.h"
#ifdef TEMBRIX_MAC_RULES
#include "mac/engine/MacDetection.h"
#endif
#include "platform/desktop/Prompt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace {

// The copy lives in memory-backed storage where there is some; it is removed after each input.
QString copyPath(std::uint8_t selector) {
    static const QString stem = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        return base + QStringLiteral("/photofinish_fuzz_%1").arg(getpid());
    }();
    static const char* const extensions[] = {".TIF", ".TIF", ".TIF", ".TIF",
                                             ".CRW", ".X3F", ".RAF", ".TIF"};
    return stem + QString::fromLatin1(extensions[selector % 8]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScopedPromptHandler quiet(
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; });
#ifdef TEMBRIX_MAC_RULES
    static TImageDetection detector({}, MacImageDetectionRules());
#else
    static TImageDetection detector;
#endif
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> input(data, size);
    const QString path = copyPath(input[0]);
    const auto copy = input.subspan(1);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(copy.data()),
                       static_cast<qint64>(copy.size())) != static_cast<qint64>(copy.size()))
            return 0;
    }
    detector.finishFile(path);
    if (QFileInfo(path).size() > static_cast<qint64>(copy.size()))
        __builtin_trap();  // a copy is never lengthened
    const QString& extension = detector.newExtension();
    if (!extension.isEmpty() && extension != QLatin1String(".CR2") &&
        extension != QLatin1String(".NEF") && extension != QLatin1String(".DNG"))
        __builtin_trap();
    QFile::remove(path);
    return 0;
}
