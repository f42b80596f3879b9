#pragma once
// The module resource handle of tembrixskarvel. Every lookup of a resource goes through the
// module in force: the program's own built-in resources until a language library replaces
// them, which must then carry every resource under the same ids.
//
// The module in force is chosen at start-up, before any engine or window is built, and is then
// only read: any thread may look up resources; only the GUI thread sets the handle, while no
// worker runs. The wipe worker looks up the method names and formats its status texts here:
// the handle is an atomic pointer, the built-in module is made once (a thread-safe first use)
// and modules are never changed after they are made, so those lookups need no lock.

#include <QByteArray>
#include <QString>
#include <optional>

#include "platform/base/CheckedFormat.h"
#include "wiper/resources/ResourceTypes.h"

namespace skarvel {

// One set of resources: the program's own or those of a language library.
class ResourceModule {
public:
    virtual ~ResourceModule() = default;
    // Nothing when the module has no text under this id.
    virtual std::optional<QString> findString(int id) const = 0;
    virtual const DialogTemplate* findDialog(int id) const = 0;
    virtual const MenuResource* findMenu(int id) const = 0;
    virtual const ToolbarResource* findToolbar(int id) const = 0;
    virtual const AcceleratorTable* findAccelerators(int id) const = 0;
    // The encoded picture (PNG or BMP) of a bitmap id; nothing when the module has none.
    virtual std::optional<QByteArray> findBitmap(int /*id*/) const { return std::nullopt; }
};

// The module in force.
const ResourceModule& resourceHandle();
// Makes a module (not owned) the one in force and returns the previous one; nullptr restores
// the built-in resources.
const ResourceModule* setResourceHandle(const ResourceModule* module);

// Restores the previous module when it goes out of scope.
class ScopedResourceHandle {
public:
    explicit ScopedResourceHandle(const ResourceModule& module)
        : previous_(setResourceHandle(&module)) {}
    ~ScopedResourceHandle() { setResourceHandle(previous_); }
    ScopedResourceHandle(const ScopedResourceHandle&) = delete;
    ScopedResourceHandle& operator=(const ScopedResourceHandle&) = delete;

private:
    const ResourceModule* previous_;
};

// The text of a string id from the module in force; empty when it has none.
QString LoadResString(int id);

// The text of a string id filled with the arguments. The text of the module in force is used
// only when its conversions match the built-in English text's; otherwise the English text is
// formatted. An id without text in the module in force gives an empty string.
QString FormatResString(int id, std::initializer_list<platform::FormatArg> args);

}  // namespace skarvel
