/*
 * Decides whether a sector starts a picture, camera raw, sound or video file by testing entries of
 * the built-in signature table in a fixed order, where the first hit wins. classify sends the
 * sector to photoType or videoType by scan mode. It then drops JPEG starts that lie inside the
 * headers of the JPEG the last hit opened, and reads a length from bitmap or RIFF headers. The
 * movie context set by videoType lasts only across calls whose result is "MOV".
 */
#include "carving/imagedet.h"

#include "carving/HeaderLengths.h"
#include "carving/ImageSignatures.h"
#include "carving/SizeCaps.h"
#include "platform/base/LogSink.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace {

// Indexes into the built-in table.
enum Entry : std::size_t {
    kExifII = 0,
    kLastJpegOrGif = 6,
    kTiffII = 7,
    kTiffMM = 8,
    kNikon = 9,
    kBitmap = 10,
    kBitmapInfo = 11,
    kRiff = 12,
    kAvi = 13,
    kMdat = 14,
    kMoov = 15,
    kDss = 16,
    kMp3 = 17,
    kWav = 18,
    kMsv = 20,
    kCanonRaw = 21,
    kMpegPack = 22,
    kMpegSystem = 23,
    kOlympusMM = 24,
    kSigma = 28,
    kPreview = 29,
    kPict = 30,
};

// The sound formats among the entries of the photo rules' range kDss to kCanonRaw.
constexpr std::array<std::size_t, 4> kSounds = {kDss, kMp3, kWav, kMsv};

bool isSound(std::size_t index) {
    return std::find(kSounds.begin(), kSounds.end(), index) != kSounds.end();
}

bool matches(std::size_t index, std::span<const std::uint8_t> data) {
    return matchesMagic(imageSignatures()[index], data);
}

// The type of the first entry of [first, last] that matches, or empty.
QString firstMatch(std::size_t first, std::size_t last, std::span<const std::uint8_t> data) {
    const auto table = imageSignatures();
    for (std::size_t i = first; i <= last; ++i) {
        if (matchesMagic(table[i], data))
            return table[i].type;
    }
    return {};
}

const QString kMovieType = QStringLiteral("MOV");
const QString kJpegType = QStringLiteral("JPG");
const QString kBitmapType = QStringLiteral("BMP");

}  // namespace

TImageDetection::TImageDetection(Translate translate, ImageDetectionRules rules)
    : translate_(std::move(translate)), rules_(rules), photoSizeCap_(kPhotoSizeCap) {
    platform::logLine(QStringLiteral("TImageDetection.Create"));
}

QString TImageDetection::classify(std::uint64_t position, std::span<const std::uint8_t> data,
                                  std::int32_t scanMode) {
    // Asked on every sector before any detection, so the header walk follows the open JPEG even
    // through sectors that find nothing or an early return.
    const bool heldByJpeg = jpeg_.holds(position, data);
    foundLength_ = 0;
    QString type;
    if (scanMode == kPhotoMode)
        type = photoType(data);
    else if (scanMode == kVideoMode)
        type = videoType(data);
    // Any other result, empty included, ends the movie context.
    if (type != kMovieType)
        movieContext_ = false;
    if (type.isEmpty())
        return type;
    // A JPEG start inside the open JPEG's own header segments, such as a thumbnail, is no new
    // file, and the open walk stays as it is.
    if (type == kJpegType && heldByJpeg)
        return {};
    // A new JPEG restarts the walk, bounded by the photo size cap; a negative cap counts as 0.
    if (type == kJpegType)
        jpeg_.open(position, data,
                   static_cast<std::uint64_t>(std::max<std::int64_t>(photoSizeCap_, 0)));
    else
        jpeg_.close();
    constexpr auto kCap = static_cast<std::uint64_t>(kVideoSizeCap);
    std::optional<std::uint64_t> length;
    if (type == kBitmapType) {
        length = bitmapFileLength(data);
    } else {
        MoreBytes more;
        if (medium_)
            more = [&](std::uint64_t at, std::span<std::uint8_t> into) -> std::size_t {
                // Offsets that would carry position + at past UINT64_MAX read nothing instead of
                // wrapping to the medium's start.
                return at <= UINT64_MAX - position ? medium_(position + at, into) : 0;
            };
        length = riffFileLength(data, more, kCap);
    }
    // No length, or one above the video size cap, is reported as 0.
    foundLength_ = length && *length <= kCap ? static_cast<std::int64_t>(*length) : 0;
    return type;
}

QString TImageDetection::photoType(std::span<const std::uint8_t> data) const {
    const auto table = imageSignatures();
    if (QString type = firstMatch(kExifII, kLastJpegOrGif, data); !type.isEmpty())
        return type;
    if (matches(kTiffII, data) || matches(kTiffMM, data))
        return table[matches(kNikon, data) ? kNikon : kTiffII].type;
    if (matches(kBitmap, data) && matches(kBitmapInfo, data))
        return table[kBitmap].type;
    for (std::size_t i = kDss; i <= kCanonRaw; ++i) {
        // With soundInVideoScan on, the sound entries are left to the video scan and skipped here.
        if (!(rules_.soundInVideoScan && isSound(i)) && matches(i, data))
            return table[i].type;
    }
    return firstMatch(kOlympusMM, kSigma, data);
}

QString TImageDetection::videoType(std::span<const std::uint8_t> data) {
    const auto table = imageSignatures();
    if (matches(kRiff, data) && matches(kAvi, data))
        return table[kAvi].type;
    // An "mdat" or "moov" right after a preview atom belongs to that movie and starts no file.
    if ((matches(kMdat, data) || matches(kMoov, data)) && !movieContext_)
        return table[kMdat].type;
    if (rules_.soundInVideoScan) {
        for (const std::size_t i : kSounds) {
            if (matches(i, data))
                return table[i].type;
        }
    }
    if (matches(kMpegPack, data) && matches(kMpegSystem, data))
        return table[kMpegPack].type;
    // Preview and PICT atoms both report the kPreview type and mark the next sector as inside that
    // movie.
    if (rules_.previewAtoms && (matches(kPreview, data) || matches(kPict, data))) {
        movieContext_ = true;
        return table[kPreview].type;
    }
    return {};
}
