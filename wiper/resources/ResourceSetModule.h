#pragma once
// A resource module (ResourceModule.h) that holds its resources itself, and the program's own
// built-in module.

#include <QString>
#include <optional>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/ResourceTypes.h"

namespace skarvel {

// A module holding a resource set of its own (a language library once read, or a test's).
class ResourceSetModule : public ResourceModule {
public:
    explicit ResourceSetModule(ResourceSet resources) : resources_(std::move(resources)) {}

    std::optional<QString> findString(int id) const override;
    const DialogTemplate* findDialog(int id) const override;
    const MenuResource* findMenu(int id) const override;
    const ToolbarResource* findToolbar(int id) const override;
    const AcceleratorTable* findAccelerators(int id) const override;

    const ResourceSet& resources() const { return resources_; }

private:
    ResourceSet resources_;
};

// The program's own English resources, from the table made at build time.
const ResourceSetModule& builtinResources();

// The program's own English resources, from the table made at build time.
const ResourceSetModule& builtinResources();

}  // namespace skarvel
