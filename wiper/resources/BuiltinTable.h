#pragma once
// The arrays of the built-in resource table, made at build time from English.rcs by
// tools/mkstringtable. Texts are UTF-8; sizes of -1 are left to the layout.

#include <cstddef>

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

extern const BuiltinString kStrings[];
extern const std::size_t kStringCount;
extern const BuiltinControl kControls[];
extern const BuiltinDialog kDialogs[];
extern const std::size_t kDialogCount;
extern const BuiltinMenuEntry kMenuEntries[];
extern const BuiltinMenu kMenus[];
extern const std::size_t kMenuCount;
extern const int kToolbarButtons[];
extern const BuiltinToolbar kToolbars[];
extern const std::size_t kToolbarCount;
extern const BuiltinKey kKeys[];
extern const BuiltinAccelerators kAccelerators[];
extern const std::size_t kAcceleratorCount;

}  // namespace skarvel::builtin
