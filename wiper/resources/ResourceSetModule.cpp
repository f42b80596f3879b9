#include "wiper/resources/ResourceSetModule.h"

#include "wiper/resources/BuiltinTable.h"

namespace skarvel {
namespace {

template <typename Map>
const typename Map::mapped_type* find(const Map& map, int id) {
    const auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

ResourceSet readBuiltinTable() {
    using namespace builtin;
    ResourceSet r;
    for (std::size_t i = 0; i < kStringCount; ++i)
        r.strings[kStrings[i].id] = QString::fromUtf8(kStrings[i].text);
    for (std::size_t i = 0; i < kDialogCount; ++i) {
        const BuiltinDialog& d = kDialogs[i];
        DialogTemplate& t = r.dialogs[d.id];
        t.id = d.id;
        t.title = QString::fromUtf8(d.title);
        t.width = d.width;
        t.height = d.height;
        for (int c = d.firstControl; c < d.firstControl + d.controlCount; ++c) {
            const BuiltinControl& b = kControls[c];
            t.controls.push_back({b.id, QString::fromUtf8(b.kind), QString::fromUtf8(b.text), b.x,
                                  b.y, b.width, b.height});
        }
    }
    for (std::size_t i = 0; i < kMenuCount; ++i) {
        MenuResource& m = r.menus[kMenus[i].id];
        m.id = kMenus[i].id;
        for (int e = kMenus[i].firstEntry; e < kMenus[i].firstEntry + kMenus[i].entryCount; ++e) {
            const BuiltinMenuEntry& b = kMenuEntries[e];
            const auto kind = b.kind == BuiltinMenuEntry::Popup       ? MenuEntry::Kind::Popup
                              : b.kind == BuiltinMenuEntry::Separator ? MenuEntry::Kind::Separator
                                                                      : MenuEntry::Kind::Item;
            m.entries.push_back({kind, b.depth, b.command, QString::fromUtf8(b.text)});
        }
    }
    for (std::size_t i = 0; i < kToolbarCount; ++i) {
        const BuiltinToolbar& b = kToolbars[i];
        ToolbarResource& t = r.toolbars[b.id];
        t = {b.id, b.buttonWidth, b.buttonHeight, {}};
        t.commands.assign(kToolbarButtons + b.firstButton,
                          kToolbarButtons + b.firstButton + b.buttonCount);
    }
    for (std::size_t i = 0; i < kAcceleratorCount; ++i) {
        AcceleratorTable& a = r.accelerators[kAccelerators[i].id];
        a.id = kAccelerators[i].id;
        for (int k = kAccelerators[i].firstKey;
             k < kAccelerators[i].firstKey + kAccelerators[i].keyCount; ++k)
            a.entries.push_back({QString::fromUtf8(kKeys[k].key), kKeys[k].command});
    }
    return r;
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
    static const ResourceSetModule module(readBuiltinTable());
    return module;
}

}  // namespace skarvel
