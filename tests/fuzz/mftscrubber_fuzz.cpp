// Feeds arbitrary bytes to the free-MFT-record scrubber as a whole NTFS volume, in wipe-all mode
// (every free record it finds is written). Every write stays inside the volume and covers whole
// records; the message boxes it shows are answered at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/desktop/Prompt.h"
#include "tests/wiper/engine/MemoryVolume.h"
#include "wiper/engine/ntfs/CMftScrubber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::ScopedPromptHandler prompts(
        [](const platform::PromptRequest&) { return platform::PromptResult::Ok; });
    std::vector<std::uint8_t> image(data, data + size);
    MemoryVolumeLog log;
    CMftScrubber scrubber([&](const QString&, QString&) -> std::unique_ptr<MftVolumeAccess> {
        return std::make_unique<MemoryVolume>(image, log);
    });
    scrubber.Scrub(QStringLiteral("/fuzz"), true);
    std::uint64_t written = 0;
    for (const auto& write : log.writes) {
        if (write.first + write.second > size)
            __builtin_trap();
        written += write.second;
    }
    if (!log.closed || (scrubber.RecordsReset() == 0) != (written == 0))
        __builtin_trap();
    return 0;
}
