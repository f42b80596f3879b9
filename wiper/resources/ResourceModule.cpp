/*
 * Keeps the module in force in one atomic pointer, where nullptr stands for the built-in module;
 * every string lookup reads through that pointer.
 */
#include "wiper/resources/ResourceModule.h"

#include <atomic>

#include "wiper/resources/ResourceSetModule.h"

namespace skarvel {
namespace {

std::atomic<const ResourceModule*>& installed() {
    // A function-local static, made on first use, so no order of static initialization matters.
    static std::atomic<const ResourceModule*> module{nullptr};
    return module;
}

}  // namespace

const ResourceModule& resourceHandle() {
    const ResourceModule* module = installed().load();
    return module ? *module : builtinResources();
}

const ResourceModule* setResourceHandle(const ResourceModule* module) {
    return installed().exchange(module);
}

QString LoadResString(int id) {
    return resourceHandle().findString(id).value_or(QString());
}

QString FormatResString(int id, std::initializer_list<platform::FormatArg> args) {
    const auto text = resourceHandle().findString(id);
    if (!text)
        return QString();
    // The built-in English text is the reference for the conversions; when there is no English
    // text under the id, the module's own text serves as its own reference.
    const QString english = builtinResources().findString(id).value_or(*text);
    return platform::formatChecked(*text, english, args);
}

}  // namespace skarvel
