/*
 * Turns a plain-data ResourceTable into a ResourceSet of id-keyed maps, checking the table on the
 * way. The mark and the layout are checked first. Then strings, dialogs, menus, toolbars and
 * accelerators are read in that order. Each section's arrays are checked for presence and each
 * slice is checked for bounds. Every text pointer must be set and is copied into a QString, so the
 * set keeps no pointer into the table. The first failure stops the read, and its reason goes to
 * error.
 */
#include "wiper/resources/ResourceTableReader.h"

#include <span>

namespace skarvel {
namespace {

using namespace builtin;

// The array as a span; nothing when it is missing although it should hold entries.
template <typename T>
std::optional<std::span<const T>> array(const T* data, std::size_t count, const char* what,
                                        QString* error) {
    // An empty array may have a null pointer; only a non-empty one must point at data.
    if (count == 0)
        return std::span<const T>();
    if (!data) {
        *error = QStringLiteral("the %1 are missing").arg(QLatin1String(what));
        return std::nullopt;
    }
    return std::span<const T>(data, count);
}

// The slice (first, count) of an array of size entries; nothing when it reaches outside.
template <typename T>
std::optional<std::span<const T>> slice(std::span<const T> all, int first, int count,
                                        const char* owner, int id, QString* error) {
    // The count is checked against what is left after first, not against first + count, so no sum
    // can overflow. With 10 entries, first 8 and count 3 is refused (3 > 2), while first 10 and
    // count 0 gives an empty slice.
    if (first < 0 || count < 0 || static_cast<std::size_t>(first) > all.size() ||
        static_cast<std::size_t>(count) > all.size() - static_cast<std::size_t>(first)) {
        *error =
            QStringLiteral("%1 %2 reaches outside the table").arg(QLatin1String(owner)).arg(id);
        return std::nullopt;
    }
    return all.subspan(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}

bool text(const char* utf8, QString* out, const char* owner, int id, QString* error) {
    if (!utf8) {
        *error = QStringLiteral("%1 %2 has no text").arg(QLatin1String(owner)).arg(id);
        return false;
    }
    *out = QString::fromUtf8(utf8);
    return true;
}

bool readStrings(const ResourceTable& t, ResourceSet& r, QString* error) {
    const auto strings = array(t.strings, t.stringCount, "strings", error);
    if (!strings)
        return false;
    for (const BuiltinString& s : *strings)
        if (!text(s.text, &r.strings[s.id], "string", s.id, error))
            return false;
    return true;
}

bool readDialogs(const ResourceTable& t, ResourceSet& r, QString* error) {
    const auto dialogs = array(t.dialogs, t.dialogCount, "dialogs", error);
    const auto controls = array(t.controls, t.controlCount, "dialog controls", error);
    // When both arrays are missing, error names the later one, since each check writes it.
    if (!dialogs || !controls)
        return false;
    for (const BuiltinDialog& d : *dialogs) {
        const auto own = slice(*controls, d.firstControl, d.controlCount, "dialog", d.id, error);
        DialogTemplate& dialog = r.dialogs[d.id];
        dialog.id = d.id;
        dialog.width = d.width;
        dialog.height = d.height;
        if (!own || !text(d.title, &dialog.title, "dialog", d.id, error))
            return false;
        for (const BuiltinControl& b : *own) {
            DialogControl c{b.id, {}, {}, b.x, b.y, b.width, b.height};
            if (!text(b.kind, &c.kind, "a control of dialog", d.id, error) ||
                !text(b.text, &c.text, "a control of dialog", d.id, error))
                return false;
            dialog.controls.push_back(std::move(c));
        }
    }
    return true;
}

bool readMenus(const ResourceTable& t, ResourceSet& r, QString* error) {
    const auto menus = array(t.menus, t.menuCount, "menus", error);
    const auto entries = array(t.menuEntries, t.menuEntryCount, "menu entries", error);
    if (!menus || !entries)
        return false;
    for (const BuiltinMenu& m : *menus) {
        const auto own = slice(*entries, m.firstEntry, m.entryCount, "menu", m.id, error);
        if (!own)
            return false;
        MenuResource& menu = r.menus[m.id];
        menu.id = m.id;
        for (const BuiltinMenuEntry& b : *own) {
            MenuEntry e;
            // A kind read from a library may hold any value, so values other than the three kinds
            // are refused.
            switch (b.kind) {
                case BuiltinMenuEntry::Popup:
                    e.kind = MenuEntry::Kind::Popup;
                    break;
                case BuiltinMenuEntry::Separator:
                    e.kind = MenuEntry::Kind::Separator;
                    break;
                case BuiltinMenuEntry::Item:
                    e.kind = MenuEntry::Kind::Item;
                    break;
                default:
                    *error = QStringLiteral("menu %1 has an entry of unknown kind").arg(m.id);
                    return false;
            }
            // Depth and command are taken as they are, without checks.
            e.depth = b.depth;
            e.command = b.command;
            if (!text(b.text, &e.text, "an entry of menu", m.id, error))
                return false;
            menu.entries.push_back(std::move(e));
        }
    }
    return true;
}

bool readToolbars(const ResourceTable& t, ResourceSet& r, QString* error) {
    const auto toolbars = array(t.toolbars, t.toolbarCount, "toolbars", error);
    const auto buttons = array(t.toolbarButtons, t.toolbarButtonCount, "toolbar buttons", error);
    if (!toolbars || !buttons)
        return false;
    for (const BuiltinToolbar& b : *toolbars) {
        const auto own = slice(*buttons, b.firstButton, b.buttonCount, "toolbar", b.id, error);
        if (!own)
            return false;
        // The toolbar is assigned whole, so a repeated id keeps the last one; its buttons are
        // copied out of the table.
        r.toolbars[b.id] = {b.id, b.buttonWidth, b.buttonHeight, {own->begin(), own->end()}};
    }
    return true;
}

bool readAccelerators(const ResourceTable& t, ResourceSet& r, QString* error) {
    const auto tables = array(t.accelerators, t.acceleratorCount, "accelerator tables", error);
    const auto keys = array(t.keys, t.keyCount, "keys", error);
    if (!tables || !keys)
        return false;
    for (const BuiltinAccelerators& a : *tables) {
        const auto own = slice(*keys, a.firstKey, a.keyCount, "accelerator table", a.id, error);
        if (!own)
            return false;
        AcceleratorTable& table = r.accelerators[a.id];
        table.id = a.id;
        for (const BuiltinKey& k : *own) {
            // The key text is filled in by text() below.
            AcceleratorEntry e{{}, k.command};
            if (!text(k.key, &e.key, "a key of accelerator table", a.id, error))
                return false;
            table.entries.push_back(std::move(e));
        }
    }
    return true;
}

}  // namespace

std::optional<ResourceSet> readResourceTable(const ResourceTable& table, QString* error) {
    QString why;
    ResourceSet r;
    // The mark is checked before the layout, so a table of something else is reported as such and
    // not as a wrong layout.
    if (table.mark != kResourceTableMark)
        why = QStringLiteral("it is not a resource table of this program");
    else if (table.layout != kResourceTableLayout)
        why = QStringLiteral("its layout %1 is not the layout %2 this program reads")
                  .arg(table.layout)
                  .arg(kResourceTableLayout);
    // The && chain stops at the first reader that fails, and the partly filled set is dropped with
    // it.
    if (why.isEmpty() && readStrings(table, r, &why) && readDialogs(table, r, &why) &&
        readMenus(table, r, &why) && readToolbars(table, r, &why) &&
        readAccelerators(table, r, &why))
        return r;
    // error may be null, in which case the reason is dropped.
    if (error)
        *error = why;
    return std::nullopt;
}

}  // namespace skarvel
