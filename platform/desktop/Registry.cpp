/*
 * Holds the process-wide registry choice: a test-installed pointer when set, otherwise an
 * IniRegistry on the default file built on first use and kept for the process. Key paths are split
 * on backslashes.
 */
#include "platform/desktop/Registry.h"

#include "platform/desktop/IniRegistry.h"

#include <QDir>

namespace platform {
namespace {

Registry*& installed() {
    static Registry* registry = nullptr;
    return registry;
}

}  // namespace

QStringList registryPathNames(const QString& key) {
    return key.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

QString defaultRegistryFile() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an empty one, falling back to ~/.config.
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + "/.config";
    return base + "/tembrix/registry.ini";
}

Registry& currentUserRegistry() {
    if (installed() != nullptr)
        return *installed();
    static IniRegistry system(defaultRegistryFile());
    return system;
}

Registry* setCurrentUserRegistry(Registry* registry) {
    Registry* previous = installed();
    installed() = registry;
    return previous;
}

}  // namespace platform
