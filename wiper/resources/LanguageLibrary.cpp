/*
 * Loads a language library with dlopen after checking its path, calls the library's exported entry
 * for its resource table, and reads that table into a ResourceSetModule the object owns. The
 * library handle stays open for the object's life. The destructor first takes the module out of
 * force if it is in force, and then closes the library.
 */
#include "wiper/resources/LanguageLibrary.h"

#include <dlfcn.h>

#include <QFile>
#include <QFileInfo>

#include "wiper/resources/ResourceSetModule.h"
#include "wiper/resources/ResourceTableReader.h"

namespace skarvel {
namespace {

// Closes a library handle unless released.
struct HandleCloser {
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, HandleCloser>;

QString lastLoaderError() {
    const char* why = dlerror();
    return why ? QString::fromLocal8Bit(why) : QStringLiteral("unknown reason");
}

}  // namespace

std::unique_ptr<LanguageLibrary> LanguageLibrary::Load(const QString& absolutePath,
                                                       QString* error) {
    // Returns nullptr, which the enclosing return turns into an empty unique_ptr; error is filled
    // only when the caller gave one.
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot load the language library \"%1\": %2")
                         .arg(absolutePath, why);
        return nullptr;
    };
    // Only a path from the root: a bare name would be searched for along the loader's path and a
    // relative one found in the current folder.
    if (!absolutePath.startsWith(QLatin1Char('/')) || absolutePath.contains(QChar(0)))
        return fail(QStringLiteral("the path is not absolute"));
    const QFileInfo file(absolutePath);
    if (!file.exists())
        return fail(QStringLiteral("the file does not exist"));
    if (!file.isFile())
        return fail(QStringLiteral("it is not a file"));

    // Clears any earlier loader error, so lastLoaderError reports the error of this dlopen and not
    // an older one.
    dlerror();
    LibraryHandle handle(
        dlopen(QFile::encodeName(absolutePath).constData(), RTLD_NOW | RTLD_LOCAL));
    if (!handle)
        return fail(lastLoaderError());
    dlerror();
    void* entry = dlsym(handle.get(), builtin::kLanguageResourcesEntryName);
    if (!entry)
        return fail(QStringLiteral("it carries no resources (no entry %1)")
                        .arg(QLatin1String(builtin::kLanguageResourcesEntryName)));
    // dlsym hands out every symbol as an object pointer; the entry is a function.
    const auto resources = reinterpret_cast<builtin::LanguageResourcesEntry>(entry);
    const builtin::ResourceTable* table = resources();
    if (!table)
        return fail(QStringLiteral("it hands out no resource table"));
    QString why;
    auto set = readResourceTable(*table, &why);
    if (!set)
        return fail(QStringLiteral("its resource table is damaged: %1").arg(why));

    std::unique_ptr<LanguageLibrary> library(new LanguageLibrary);
    library->m_resources = std::make_unique<ResourceSetModule>(std::move(*set));
    library->m_module = library->m_resources.get();
    // From here the destructor closes the handle; before this line, every early return closes it
    // through HandleCloser.
    library->m_handle = handle.release();
    return library;
}

LanguageLibrary::~LanguageLibrary() {
    // The handle is reset in the destructor body, before m_resources is destroyed with the
    // members, so resourceHandle never hands out a module that is already gone.
    if (m_module && &resourceHandle() == m_module)
        setResourceHandle(nullptr);
    if (m_handle)
        dlclose(m_handle);
}

QString LanguageLibrary::FileName(QStringView libraryName) {
    return QStringLiteral("lib%1.so").arg(libraryName);
}

}  // namespace skarvel
