#pragma once
// A found file with no copy behind it, for the lists, names and thumbnails that never save:
// saveTo answers the result it was given (false unless told otherwise) and writes nothing.

#include "recovery/engine/CustomFile.h"

namespace testsupport {

class UncopiedFile : public TCustomFile {
public:
    explicit UncopiedFile(bool saves = false) : saves_(saves) {}
    bool saveTo(const QString&, TStatusDialog*) override { return saves_; }

private:
    bool saves_;
};

}  // namespace testsupport
