// libFuzzer target for compound-document typing: the input is a carved ".MOF" copy. It is typed,
// and every stream of it is opened and read through the storage walk. Built twice: with the
// recovery program's rules and (TEMBRIX_MAC_RULES) with the Mac program's, which type a document
// by its whole tree.

#include "carving/filsigdb.h"
#include "carving/olestg.h"
#ifdef TEMBRIX_MAC_RULES
#include "mac/engine/MacDetection.h"
#endif
#include "platform/desktop/Prompt.h"

#include <glib.h>

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace {

QString copyPath() {
    static const QString path = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        return base + QStringLiteral("/olestg_fuzz_%1.MOF").arg(getpid());
    }();
    return path;
}

}  // namespace

// libgsf 1.14.50 keeps a few directory entries of a damaged compound file when it refuses it
// (about 80 bytes each, inside the library); those are not leaks of the code under test. The
// library's frames only show in the allocation stacks with the slow unwinder.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgsf-1.so\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
#ifdef TEMBRIX_MAC_RULES
    static const TFileSigDataBase database(MacSignatureDatabaseRules());
#else
    static const TFileSigDataBase database;
#endif
    // The library warns on standard error about every damaged structure it meets.
    static const bool quiet = [] {
        g_log_set_default_handler([](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
                                  nullptr);
        return true;
    }();
    (void)quiet;
    const QString path = copyPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
                static_cast<qint64>(size))
            return 0;
    }
    QString extension;
    if (database.detectStorageFile(path, extension) &&
        (extension.size() != 4 || !extension.startsWith(QLatin1Char('.'))))
        __builtin_trap();

    TStorage storage;
    if (storage.open(path)) {
        int visited = 0;
        storage.enumerate(
            [&](const TStatStg& stat, int depth, void*) {
                if (depth >= TStorage::kMaxDepth || ++visited > TStorage::kMaxElements)
                    __builtin_trap();
                if (stat.type == TStatStg::kStream) {
                    if (auto stream = storage.openStream(stat.name)) {
                        std::array<std::uint8_t, 4096> buffer{};
                        while (stream->Read(buffer) > 0) {
                        }
                        stream->Seek(0, TStorageStream::Origin::End);
                    }
                }
                return true;
            },
            nullptr);
    }
    QFile::remove(path);
    return 0;
}
