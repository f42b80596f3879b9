#pragma once
// The plain-data resource table made at build time from a resource source by
// tools/mkstringtable: the program's own table from English.rcs, and the table each language
// library hands out through its one exported entry. Texts are UTF-8; sizes of -1 are left to the
// layout. Slices (first, count) index the flat arrays of the same table.

#include <cstddef>
#include <cstdint>

namespace skarvel::builtin {

struct BuiltinString {
    int id;
    const char* text;
};

struct BuiltinControl {
    int id;
    const char* kind;
    const char* text;
    int x, y, width, height;
};

struct BuiltinDialog {
    int id;
    const char* title;
    int width, height;
    int firstControl, controlCount;
};

struct BuiltinMenuEntry {
    enum Kind { Popup, Item, Separator };
    Kind kind;
    int depth;
    int command;
    const char* text;
};

struct BuiltinMenu {
    int id;
    int firstEntry, entryCount;
};

struct BuiltinToolbar {
    int id;
    int buttonWidth, buttonHeight;
    int firstButton, buttonCount;
};

struct BuiltinKey {
    const char* key;
    int command;
};

struct BuiltinAccelerators {
    int id;
    int firstKey, keyCount;
};

// One whole table. A table a library hands out starts with the mark and the layout number, so
// that a library made for another layout is refused instead of misread.
struct ResourceTable {
    std::uint32_t mark;
    std::uint32_t layout;
    const BuiltinString* strings;
    std::size_t stringCount;
    const BuiltinControl* controls;
    std::size_t controlCount;
    const BuiltinDialog* dialogs;
    std::size_t dialogCount;
    const BuiltinMenuEntry* menuEntries;
    std::size_t menuEntryCount;
    const BuiltinMenu* menus;
    std::size_t menuCount;
    const int* toolbarButtons;
    std::size_t toolbarButtonCount;
    const BuiltinToolbar* toolbars;
    std::size_t toolbarCount;
    const BuiltinKey* keys;
    std::size_t keyCount;
    const BuiltinAccelerators* accelerators;
    std::size_t acceleratorCount;
};

inline constexpr std::uint32_t kResourceTableMark = 0x54524B53;  // "SKRT" read as little-endian
inline constexpr std::uint32_t kResourceTableLayout = 1;

// The exported C entry of a language library: returns the library's table.
using LanguageResourcesEntry = const ResourceTable* (*)();
inline constexpr char kLanguageResourcesEntryName[] = "SkarvelLanguageResources";

// The program's own table.
extern const ResourceTable kBuiltinTable;

}  // namespace skarvel::builtin
