#pragma once
// Registration of graphics filters: shared libraries that turn picture files into pictures
// (their entry points: platform/desktop/GraphicsFilterAbi.h). Each filter is a subkey of
// "SOFTWARE\Microsoft\Shared Tools\Graphics Filters\Import" (or "...\Export") of the registry
// file (platform/desktop/Registry.h) with the string values "Name", "Path" (the library file) and
// "Extensions" or "ExtensionsEx" (the file extensions it reads, e.g. "PCD, CDR").
//
// A filter library runs inside the program, so only files nobody else can change are used: the
// registry file and each library must be owned by root or the current user and be writable by
// neither group nor others.
//
// Threads: GUI thread only: the picture import of the results window lists and loads the
// filters there. Installing a store (setGraphicsFilterStore, ScopedGraphicsFilterStore) is for
// tests, before the code under test runs.

#include <QString>
#include <optional>
#include <vector>

namespace platform {

// "SOFTWARE\Microsoft\Shared Tools\Graphics Filters\" followed by the kind.
QString graphicsFiltersKey(const QString& kind);

// One registered filter's subkey with its values; a value that is not there is nothing.
struct GraphicsFilterKey {
    QString subkey;
    std::optional<QString> name;
    std::optional<QString> path;
    std::optional<QString> extensions;
    std::optional<QString> extensionsEx;
};

struct GraphicsFilterRegistration {
    std::vector<GraphicsFilterKey> keys;  // in the order of the subkeys
    QString refusal;                      // why the registration was not read; empty if it was
};

class GraphicsFilterStore {
public:
    virtual ~GraphicsFilterStore() = default;
    // The filters of a kind, "Import" or "Export".
    virtual GraphicsFilterRegistration filters(const QString& kind) = 0;
};

// The store in force: the system's registry file (IniGraphicsFilterStore.h) unless a test
// installed another.
GraphicsFilterStore& graphicsFilterStore();
// Installs a store (not owned) and returns the previous one; nullptr restores the system's.
GraphicsFilterStore* setGraphicsFilterStore(GraphicsFilterStore* store);

class ScopedGraphicsFilterStore {
public:
    explicit ScopedGraphicsFilterStore(GraphicsFilterStore& store)
        : previous_(setGraphicsFilterStore(&store)) {}
    ~ScopedGraphicsFilterStore() { setGraphicsFilterStore(previous_); }
    ScopedGraphicsFilterStore(const ScopedGraphicsFilterStore&) = delete;
    ScopedGraphicsFilterStore& operator=(const ScopedGraphicsFilterStore&) = delete;

private:
    GraphicsFilterStore* previous_;
};

// Why the file (symbolic links followed) must not be loaded into the program, or empty when it
// may: it must be a regular file owned by root or the current user that neither group nor
// others may write.
QString untrustedFileReason(const QString& path);

}  // namespace platform
