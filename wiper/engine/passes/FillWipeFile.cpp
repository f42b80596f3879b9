#include "wiper/engine/passes/FillWipeFile.h"

#include <algorithm>
#include <cstring>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

constexpr std::size_t kPieces[] = {65536, 8192, 1024, 128, 1};

alignas(4096) const std::uint8_t kZeros[65536] = {};

QString volumeFull() {
    return skarvel::LoadResString(skarvel::res::IDS_PASS_VOLUME_FULL);
}

}  // namespace

FillWipeFile::FillWipeFile(int fd, std::uint64_t size, std::function<void(std::uint64_t)> taken)
    : file_(fd), size_(size), taken_(std::move(taken)) {}

void FillWipeFile::settle() {
    refused_ = false;
    settled_ = true;
}

std::int64_t FillWipeFile::take(const std::uint8_t* data, std::size_t length) {
    std::size_t piece = kPieces[0];
    for (const std::size_t p : kPieces) {
        piece = p;
        if (length >= p)
            break;
    }
    // Through the cache: a FUSE daemon (fusefat) gets the piece page by page and the volume
    // fills to the last page it takes, where an unbuffered piece would be refused whole.
    file_.holdBuffered(true);
    const std::int64_t n = file_.write(data ? data : kZeros, piece);
    file_.holdBuffered(false);
    const auto done = static_cast<std::size_t>(std::max<std::int64_t>(n, 0));
    if (done > 0) {
        extent_ += done;
        position_ += done;
        if (taken_)
            taken_(done);
    }
    if (done == piece)
        return n;
    refused_ = true;
    refusalError_ = n < 0 ? file_.lastErrno() : 0;
    lastError_ = n < 0 ? file_.lastError() : volumeFull();
    return done > 0 ? static_cast<std::int64_t>(done) : -1;
}

bool FillWipeFile::fillTo(std::uint64_t end) {
    if (!file_.seek(extent_)) {
        lastError_ = file_.lastError();
        return false;
    }
    position_ = extent_;
    while (extent_ < end) {
        const auto length =
            static_cast<std::size_t>(std::min<std::uint64_t>(end - extent_, sizeof kZeros));
        if (take(nullptr, length) < 0 || refused_)
            return false;
    }
    return true;
}

bool FillWipeFile::payFlush() {
    if (!owed_)
        return true;
    if (!file_.flush()) {
        lastError_ = file_.lastError();
        return false;
    }
    owed_ = false;
    return true;
}

std::int64_t FillWipeFile::write(const std::uint8_t* data, std::size_t length) {
    // The pass before this one reaches the medium before anything of it is overwritten.
    if (!payFlush())
        return -1;
    if (refused_ || (settled_ && position_ >= extent_)) {
        if (lastError_.isEmpty())
            lastError_ = volumeFull();
        return -1;
    }
    if (position_ > extent_) {
        // A stretch skipped over: zeros first, as the fill always wrote.
        const std::uint64_t at = position_;
        if (!fillTo(at))
            return -1;
    }
    if (position_ < extent_) {
        const auto inside =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, extent_ - position_));
        const std::int64_t n = file_.write(data, inside);
        if (n < 0)
            lastError_ = file_.lastError();
        else
            position_ += static_cast<std::uint64_t>(n);
        return n;
    }
    return take(data, length);
}

bool FillWipeFile::seek(std::uint64_t offset) {
    if (!file_.seek(offset)) {
        lastError_ = file_.lastError();
        return false;
    }
    position_ = offset;
    return true;
}

bool FillWipeFile::flush() {
    if (!refused_ && !settled_ && extent_ < size_) {
        // The rest of the file that the passes skipped over.
        const std::uint64_t at = position_;
        if (!fillTo(size_) || !seek(at))
            return false;
    }
    owed_ = true;
    return true;
}
