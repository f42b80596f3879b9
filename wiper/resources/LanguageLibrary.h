#pragma once
// A language resource library: a shared library that carries every resource of the program,
// translated, under the same ids. Loaded only by absolute path.
//
// Threads: GUI thread, at start-up, before any worker exists.
#include <QString>
#include <memory>

#include "wiper/resources/ResourceModule.h"

namespace skarvel {

class LanguageLibrary {
public:
    // Nothing (with the reason in error) when the path is not absolute or the library cannot be
    // loaded or carries no resource set.
    static std::unique_ptr<LanguageLibrary> Load(const QString& absolutePath, QString* error);
    ~LanguageLibrary();
    LanguageLibrary(const LanguageLibrary&) = delete;
    LanguageLibrary& operator=(const LanguageLibrary&) = delete;

    const ResourceModule& module() const { return *m_module; }

private:
    LanguageLibrary() = default;
    void* m_handle = nullptr;
    const ResourceModule* m_module = nullptr;
};

}  // namespace skarvel
