#pragma once
// The stretches of a file that hold data, as the file system tells them (SEEK_DATA and
// SEEK_HOLE): a sparse file is overwritten where it holds something, never in its holes, which
// would take room on the volume the file never had. A file system that cannot tell answers one
// stretch over the whole size, so nothing is ever left out.
//
// Threads: any; no shared state.

#include <cstdint>
#include <vector>

#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/passes/PassContext.h"
#include "wiper/engine/passes/PassResult.h"
#include "wiper/engine/passes/WipeFile.h"

struct DataExtent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The data of the open file up to size bytes, in order and apart. The whole size as one stretch
// when the file system does not tell holes from data or the answers do not fit together; none
// for a file of holes only.
std::vector<DataExtent> DataExtentsOf(int fd, std::uint64_t size);

// A stretch of a file as a wipe target of its own: position 0 is the stretch's first byte, so
// every pass (and the block rule of its method) starts there again.
class ExtentWipeFile : public WipeFile {
public:
    ExtentWipeFile(WipeFile& file, std::uint64_t offset) : file_(file), offset_(offset) {}

    std::int64_t write(const std::uint8_t* data, std::size_t length) override {
        return file_.write(data, length);
    }
    bool seek(std::uint64_t offset) override { return file_.seek(offset_ + offset); }
    bool flush() override { return file_.flush(); }
    QString lastError() const override { return file_.lastError(); }

private:
    WipeFile& file_;
    std::uint64_t offset_;
};

// Every stretch gets all the passes of the method (its block rule applies within each stretch);
// the holes between are never written. The first pass that is not done ends it.
PassResult WipeDataExtents(CWipeMethod& method, WipeFile& file,
                           const std::vector<DataExtent>& extents, const QString& label,
                           const PassContext& context);
