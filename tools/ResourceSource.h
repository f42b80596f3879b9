#pragma once
// The readable resource source of tembrixskarvel (wiper/resources/English.rcs and its
// translations): its parser and the files made from it at build time, the header of named ids,
// the built-in table and the table of a language library.

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "wiper/resources/ResourceTypes.h"

namespace tools {

struct ParsedResources {
    skarvel::ResourceSet resources;
    // Every name with its id, in the order of first appearance; a name always has one id.
    std::vector<std::pair<QString, int>> names;
};

// The resources of a source text, or nothing with the reason (naming the line) in error.
std::optional<ParsedResources> parseResourceSource(const QString& text, QString* error);

// The header of named ids: one constant per name in namespace skarvel::res.
QByteArray resourceIdsHeader(const ParsedResources& parsed);

// The C++ source of the built-in table (kBuiltinTable of BuiltinTable.h).
QByteArray builtinTableSource(const ParsedResources& parsed);

// The C++ source of a language library: its table and the one exported C entry that returns it
// (kLanguageResourcesEntryName of BuiltinTable.h).
QByteArray languageLibrarySource(const ParsedResources& parsed);

}  // namespace tools
