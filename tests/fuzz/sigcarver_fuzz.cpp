// libFuzzer target for signature-mode carving: the input is a volume of 512-byte sectors. Every
// sector is examined in order with the look-ahead behind it, as the scan does, against the
// shipped signature database, so that program streams, atom files, packet streams and TIFF
// files are followed across sectors; the volume is also the medium through which structures
// beyond the look-ahead are read. A hit never has a negative size.

#include "carving/SignatureCarver.h"
#include "carving/filsigdb.h"
#include "platform/desktop/Prompt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

namespace {

constexpr std::size_t kSectorBytes = 512;
constexpr std::size_t kLookAheadSectors = 64;

const TFileSigDataBase& database() {
    static TFileSigDataBase* const db = [] {
        auto* loaded = new TFileSigDataBase;
        loaded->fileName = QStringLiteral(TEMBRIX_SIGDB_FILE);
        if (!loaded->reload()) {
            std::fprintf(stderr, "sigcarver_fuzz: cannot load %s\n", TEMBRIX_SIGDB_FILE);
            std::abort();
        }
        loaded->buildIndex();
        return loaded;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScopedPromptHandler quiet(
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; });
    const TFileSigDataBase& db = database();
    const std::span<const std::uint8_t> volume(data, size);
    const std::size_t total = (size + kSectorBytes - 1) / kSectorBytes;
    SignatureCarver carver;
    carver.reset();
    carver.setMedium([volume](std::uint64_t at, std::span<std::uint8_t> into) {
        if (at >= volume.size())
            return std::size_t{0};
        const auto from = static_cast<std::size_t>(at);
        const std::size_t n = std::min(into.size(), volume.size() - from);
        std::copy_n(volume.begin() + static_cast<std::ptrdiff_t>(from), n, into.begin());
        return n;
    });
    for (std::size_t sector = 0; sector < total; ++sector) {
        const std::size_t start = sector * kSectorBytes;
        const std::size_t length = std::min(kLookAheadSectors * kSectorBytes, size - start);
        const SignatureCarver::Hit hit =
            carver.examine(db, std::uint64_t{start}, volume.subspan(start, length));
        if (hit.size < 0)
            __builtin_trap();
    }
    return 0;
}
