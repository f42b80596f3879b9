#include "wiper/engine/passes/WritePass.h"

#include <algorithm>
#include <cstring>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"
void FillRandom(PassRandom& random, std::span<std::uint8_t> bytes) {
    random.fill(bytes);
}

PassResult WriteBlock(WipeFile& file, const std::uint8_t* data, std::size_t length) {
    while (length > 0) {
        const std::int64_t n = file.write(data, length);
        if (n < 0)
            return PassResult::failed(
                skarvel::FormatResString(skarvel::res::IDS_PASS_WRITE_FAILED, {file.lastError()}));
        if (n == 0)
            return PassResult::failed(
                skarvel::LoadResString(skarvel::res::IDS_PASS_NOTHING_WRITTEN));
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return {};
}

PassResult FlushPass(WipeFile& file) {
    if (file.flush())
        return {};
    return PassResult::failed(
        skarvel::FormatResString(skarvel::res::IDS_PASS_FLUSH_FAILED, {file.lastError()}));
}

namespace {

constexpr std::size_t kSmallBlocks[] = {8192, 1024, 128, 1};

// The bytes of one run of a pass: the pass bytes from offset (a multiple of kPassBufferSize) on,
// as many as out holds. Pattern passes copy their blocks from the start of the pass buffer;
// random passes generate each block in turn.
class RunComposer {
public:
    RunComposer(PassLease& lease, int mode, std::uint64_t size)
        : buffer_(lease.buffer()), random_(lease.random()), mode_(mode), size_(size) {}

    void compose(std::span<std::uint8_t> out, std::uint64_t offset) {
        const std::uint64_t wholeEnd = size_ - size_ % kPassBufferSize;
        const std::size_t whole =
            offset >= wholeEnd
                ? 0
                : static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), wholeEnd - offset));
        if (mode_ == 0 || whole > wholeReady_) {
            for (std::size_t at = 0; at < whole; at += kPassBufferSize)
                put(out.subspan(at, kPassBufferSize));
            if (mode_ != 0)
                wholeReady_ = whole;
        }
        // What is left of the pass after its last whole block lies in this run.
        std::size_t at = whole;
        for (const std::size_t block : kSmallBlocks)
            for (; out.size() - at >= block; at += block)
                put(out.subspan(at, block));
        // The rest of the run was overwritten: only its whole blocks stay usable.
        if (at > whole)
            wholeReady_ = std::min(wholeReady_, whole);
    }

private:
    void put(std::span<std::uint8_t> block) {
        if (mode_ == 0)
            FillRandom(random_, block);
        else
            std::memcpy(block.data(), buffer_.data(), block.size());
    }

    std::span<const std::uint8_t, kPassBufferSize> buffer_;
    PassRandom& random_;
    int mode_;
    std::uint64_t size_;
    std::size_t wholeReady_ = 0;  // bytes at the start of the run buffer that hold whole blocks
};

}  // namespace

PassResult WritePass(PassLease& lease, std::span<const std::uint8_t> pattern, int mode,
                     WipeFile& file, std::uint64_t size, const PassContext& context) {
    if (!lease.held())
        return PassResult::failed(QStringLiteral("The pass buffer is in use by another wipe"));
    const auto buffer = lease.buffer();
    if (mode < 0 || (mode >= 1 && pattern.size() < static_cast<std::size_t>(mode)))
        return PassResult::failed(QStringLiteral("Pass mode %1 without its pattern").arg(mode));
    if (mode == 0) {
        lease.random().seed(context.seconds());
    } else if (mode == 1) {
        std::fill(buffer.begin(), buffer.end(), pattern[0]);
    } else {
        for (std::size_t i = 0; i < buffer.size(); ++i)
            buffer[i] = pattern[i % static_cast<std::size_t>(mode)];
    }

    const auto run = lease.run();
    RunComposer composer(lease, mode, size);
    std::uint64_t written = 0;
    while (written < size) {
        if (context.gate && !context.gate->ContinueWipe())
            return PassResult::stopped();
        const auto bytes = run.first(
            static_cast<std::size_t>(std::min<std::uint64_t>(run.size(), size - written)));
        composer.compose(bytes, written);
        if (PassResult r = WriteBlock(file, bytes.data(), bytes.size()); !r.done())
            return r;
        written += bytes.size();
        if (context.progress) {
            if (context.driveMode)
                context.progress->UpdateElapsedTime();
            else
                context.progress->AddProgress(bytes.size());
        }
    }
    return FlushPass(file);
}
