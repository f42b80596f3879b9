#pragma once
// A language resource library: a shared library that carries every resource of the program,
// translated, under the same ids. It exports one C entry that hands out its resource table
// (BuiltinTable.h); nothing else of it is called. Loaded only by an absolute path, never by a
// bare name, never from the current folder, and with its symbols kept to itself.
//
// Threads: GUI thread, at start-up, before any worker exists, and at exit after the workers.
#include <QString>
#include <QStringView>
#include <memory>

#include "wiper/resources/ResourceModule.h"

namespace skarvel {

class ResourceSetModule;

class LanguageLibrary {
public:
    // Nothing (with the reason, naming the path, in error) when the path is not absolute, the
    // file is missing or not a library, the library has no resource table, or its table is
    // damaged.
    static std::unique_ptr<LanguageLibrary> Load(const QString& absolutePath, QString* error);
    // Restores the built-in resources when this library's module is in force, then unloads it.
    ~LanguageLibrary();
    LanguageLibrary(const LanguageLibrary&) = delete;
    LanguageLibrary& operator=(const LanguageLibrary&) = delete;

    const ResourceModule& module() const { return *m_module; }

    // The file name of the library of a language ("SkarvelGer" gives "libSkarvelGer.so"); the
    // libraries lie in the program folder, beside tembrixskarvel.
    static QString FileName(QStringView libraryName);

private:
    LanguageLibrary() = default;
    void* m_handle = nullptr;
    const ResourceModule* m_module = nullptr;
    // The library's resources, read out of its table when it was loaded.
    std::unique_ptr<ResourceSetModule> m_resources;
};

}  // namespace skarvel
