#pragma once
// Turns a plain-data resource table (BuiltinTable.h) into the resources the program uses. A
// table handed out by a language library is checked before it is read: its mark and layout,
// every array it names and every slice into them.

#include <QString>
#include <optional>

#include "wiper/resources/BuiltinTable.h"
#include "wiper/resources/ResourceTypes.h"

namespace skarvel {

// The resources of the table, or nothing with the reason in error when the table is damaged.
std::optional<ResourceSet> readResourceTable(const builtin::ResourceTable& table, QString* error);

}  // namespace skarvel
