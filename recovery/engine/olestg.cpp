#include "recovery/engine/filsigdb.h"

// Compound documents are not typed yet: every copy keeps its provisional extension.
bool TFileSigDataBase::detectStorageFile(const QString& /*fileName*/, QString& /*extension*/) const {
    return false;
}
