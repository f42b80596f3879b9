#pragma once
// Reads the readable source of the signature database (recovery/data/signatures.txt) and checks
// its records: one record per line,
//     EXT | PARTS | SIZE | DEFAULT | DESCRIPTION
// The syntax is described in the comment header of that file.

#include "carving/SigDbWriter.h"

#include <string>
#include <string_view>
#include <vector>

namespace sigdb {

struct SourceRecord {
    RecordSpec spec;
    int line = 0;
};

struct SourceResult {
    std::vector<SourceRecord> records;
    std::vector<std::string> errors;  // "name:line: message"
    bool ok() const { return errors.empty(); }
};

// Parses the text and refuses records that could never match (no part, a negative offset, an
// empty pattern, an unsafe extension) and records that compare equal to an earlier one.
SourceResult parseSignatureSource(std::string_view text, std::string_view sourceName);

}  // namespace sigdb
