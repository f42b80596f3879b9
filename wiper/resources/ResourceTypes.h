#pragma once
// The resources of tembrixskarvel as the program uses them: string-table texts, dialog
// templates, menus, toolbars and accelerator tables, each under a numeric id.

#include <QString>
#include <map>
#include <vector>

namespace skarvel {

// A size the template leaves to the layout.
inline constexpr int kUnsetSize = -1;

struct DialogControl {
    int id = -1;   // -1: a control the program never addresses
    QString kind;  // static, pushbutton, defpushbutton, checkbox, combobox, ...
    QString text;
    int x = kUnsetSize, y = kUnsetSize, width = kUnsetSize, height = kUnsetSize;
    bool operator==(const DialogControl&) const = default;
};

struct DialogTemplate {
    int id = 0;
    QString title;
    int width = kUnsetSize, height = kUnsetSize;
    std::vector<DialogControl> controls;
    bool operator==(const DialogTemplate&) const = default;
};

// A menu in reading order: popups open a level, their entries follow one level deeper.
struct MenuEntry {
    enum class Kind { Popup, Item, Separator };
    Kind kind = Kind::Item;
    int depth = 0;
    int command = 0;  // items only
    QString text;
    bool operator==(const MenuEntry&) const = default;
};

struct MenuResource {
    int id = 0;
    std::vector<MenuEntry> entries;
    bool operator==(const MenuResource&) const = default;
};

struct ToolbarResource {
    int id = 0;
    int buttonWidth = 0, buttonHeight = 0;
    std::vector<int> commands;  // 0 stands for a separator
    bool operator==(const ToolbarResource&) const = default;
};

struct AcceleratorEntry {
    QString key;  // as a key sequence reads: "Ctrl+D", "Shift+F6"
    int command = 0;
    bool operator==(const AcceleratorEntry&) const = default;
};

struct AcceleratorTable {
    int id = 0;
    std::vector<AcceleratorEntry> entries;
    bool operator==(const AcceleratorTable&) const = default;
};

// Every resource of one module.
struct ResourceSet {
    std::map<int, QString> strings;
    std::map<int, DialogTemplate> dialogs;
    std::map<int, MenuResource> menus;
    std::map<int, ToolbarResource> toolbars;
    std::map<int, AcceleratorTable> accelerators;
    bool operator==(const ResourceSet&) const = default;
};

}  // namespace skarvel
