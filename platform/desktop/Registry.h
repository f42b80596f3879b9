#pragma once
// The per-user registry (HKEY_CURRENT_USER): keys named by backslash paths such as
// "\SOFTWARE\Maker\Product\1.0" (leading, trailing and doubled backslashes do not count), each
// holding named integer values and subkeys. Names keep the case they were first written with;
// lookups ignore case. A key exists while it holds a value or a subkey that does.
//
// The system's registry is an INI file of the user's configuration folder (IniRegistry.h):
// $XDG_CONFIG_HOME/tembrix/registry.ini (~/.config when XDG_CONFIG_HOME is unset).
//
// Threads: GUI thread only; no worker of any program reads or writes the registry. Installing
// another registry (setCurrentUserRegistry, ScopedRegistry) is for tests, before the code under
// test runs.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace platform {

class Registry {
public:
    virtual ~Registry() = default;

    virtual bool keyExists(const QString& key) = 0;
    // The value, or nothing when the key or the value is missing or not an integer.
    virtual std::optional<std::int32_t> readInteger(const QString& key, const QString& name) = 0;
    // Creates the key when missing. False (with lastError) when the store cannot be written.
    virtual bool writeInteger(const QString& key, const QString& name, std::int32_t value) = 0;
    // Deletes the key with all its values and subkeys. A missing key is already deleted (true);
    // false (with lastError) when the store cannot be written or the key names the root.
    virtual bool deleteKey(const QString& key) = 0;
    // Deletes one value of a key; a missing value is already deleted (true).
    virtual bool deleteValue(const QString& key, const QString& name) = 0;
    // What went wrong in the last failed call, for the user.
    virtual QString lastError() const = 0;
};

// Where the system's registry file lives.
QString defaultRegistryFile();

// The registry in force: the system's unless a test installed another.
Registry& currentUserRegistry();
// Installs a registry (not owned) and returns the previous one; nullptr restores the system's.
Registry* setCurrentUserRegistry(Registry* registry);

class ScopedRegistry {
public:
    explicit ScopedRegistry(Registry& registry) : previous_(setCurrentUserRegistry(&registry)) {}
    ~ScopedRegistry() { setCurrentUserRegistry(previous_); }
    ScopedRegistry(const ScopedRegistry&) = delete;
    ScopedRegistry& operator=(const ScopedRegistry&) = delete;

private:
    Registry* previous_;
};

// The key path split into its names, empty names dropped.
QStringList registryPathNames(const QString& key);

}  // namespace platform
