// libFuzzer target for the signature database loader: the input is a whole "filsigdm.dat".
// Whatever loads is indexed and matched, against the input itself and a fixed sector. Built twice:
// with the recovery program's rules and (TEMBRIX_MAC_RULES) with the Mac program's lenient ones.

#include "carving/filsigdb.h"
#ifdef TEMBRIX_MAC_RULES
#include "mac/engine/MacDetection.h"
#endif
#include "platform/desktop/Prompt.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// One in-memory file for the whole run, rewritten for every input.
int memoryFile() {
    static const int fd = memfd_create("filsigdm.dat", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static platform::ScopedPromptHandler quiet(
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; });
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0)
        return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = pwrite(fd, data + written, size - written, static_cast<off_t>(written));
        if (n <= 0)
            return 0;
        written += static_cast<std::size_t>(n);
    }

#ifdef TEMBRIX_MAC_RULES
    TFileSigDataBase db(MacSignatureDatabaseRules());
#else
    TFileSigDataBase db;
#endif
    db.fileName = QStringLiteral("/proc/self/fd/%1").arg(fd);
    db.reload();
    db.buildIndex();
    std::int32_t fileSize = 0;
    db.findSignature(std::span<const std::uint8_t>(data, size), fileSize);
    static const std::vector<std::uint8_t> sector(32768, 0);
    db.findSignature(sector, fileSize);
    return 0;
}
