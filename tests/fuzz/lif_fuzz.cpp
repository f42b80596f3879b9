// libFuzzer target for the recovery program's language files: the input is a whole ".lif" file
// in a folder of its own. It is listed, its info read, and when it is listed it is made the
// active language and texts are translated through it.

#include "platform/desktop/Prompt.h"
#include "recovery/engine/Translation.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace {

QString folder() {
    static const QString path = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString f = base + QStringLiteral("/lif_fuzz_%1").arg(getpid());
        QDir().mkpath(f);
        return f;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::ScopedPromptHandler quiet(
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; });
    {
        QFile file(folder() + QStringLiteral("/fuzz.lif"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size))
            return 0;
    }
    TTranslationBase translation;
    if (!translation.LoadLanguageList(folder()))
        return 0;
    TLanguageInfo info;
    if (!translation.GetLanguageInfo(0, info))
        __builtin_trap();  // listed but without info
    if (translation.SwitchToLanguageIndex(0)) {
        translation.Translate(QStringLiteral("Recovering files..."));
        translation.Translate(QStringLiteral("$AppNameShort"));
        translation.Translate(QString());
    }
    return 0;
}
