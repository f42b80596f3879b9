/*
 * Serves lookups from the id-keyed maps of the set it holds, and builds the built-in module once
 * from the table made at build time.
 */
#include "wiper/resources/ResourceSetModule.h"

#include "wiper/resources/ResourceTableReader.h"

namespace skarvel {
namespace {

template <typename Map>
const typename Map::mapped_type* find(const Map& map, int id) {
    const auto it = map.find(id);
    // The pointer points into the map and stays valid while the module lives; an unknown id gives
    // nullptr.
    return it == map.end() ? nullptr : &it->second;
}

ResourceSet readBuiltinTable() {
    QString error;
    auto resources = readResourceTable(builtin::kBuiltinTable, &error);
    // qFatal ends the program with the reason, so no module is ever made from a damaged built-in
    // table.
    if (!resources)
        qFatal("The built-in resource table is damaged: %s", qPrintable(error));
    return std::move(*resources);
}

}  // namespace

std::optional<QString> ResourceSetModule::findString(int id) const {
    const QString* s = find(resources_.strings, id);
    return s ? std::optional<QString>(*s) : std::nullopt;
}
const DialogTemplate* ResourceSetModule::findDialog(int id) const {
    return find(resources_.dialogs, id);
}
const MenuResource* ResourceSetModule::findMenu(int id) const {
    return find(resources_.menus, id);
}
const ToolbarResource* ResourceSetModule::findToolbar(int id) const {
    return find(resources_.toolbars, id);
}
const AcceleratorTable* ResourceSetModule::findAccelerators(int id) const {
    return find(resources_.accelerators, id);
}

const ResourceSetModule& builtinResources() {
    // Made at the first call, through thread-safe initialization of the static, and never changed
    // after that.
    static const ResourceSetModule module(readBuiltinTable());
    return module;
}

}  // namespace skarvel
