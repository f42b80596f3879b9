#pragma once
// The built-in picture and video detector: decides from the built-in table of magic patterns
// whether a sector begins a picture, camera raw file, sound or video file, and afterwards finishes
// recovered photos (true size and type).

#include "carving/HashTables.h"
#include "carving/ImageDetectionRules.h"
#include "carving/JpegHeaderWalk.h"
#include "carving/MediumReader.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class FinishStream;

class TImageDetection {
public:
    // Scan modes the detector answers to; any other mode finds nothing.
    static constexpr std::int32_t kPhotoMode = 1;
    static constexpr std::int32_t kVideoMode = 2;

    // Turns an English text shown to the user (a message format with one %s) into the
    // program's language.
    using Translate = std::function<QString(const QString&)>;

    // translate: the program's translation; without one the English text is shown. rules: the
    // program's rules; the recovery program's by default.
    explicit TImageDetection(Translate translate = {}, ImageDetectionRules rules = {});
    TImageDetection(const TImageDetection&) = delete;
    TImageDetection& operator=(const TImageDetection&) = delete;

    // The type name (without a point, e.g. "JPG") of a file that starts at the beginning of data,
    // or empty. data is the sector at byte position `position` of the medium followed by the
    // sectors behind it; its size is the number of bytes available. Every call updates the
    // movie context and follows the header segments of the JPEG the last hit opened (a JPEG
    // start they prove their own, such as a camera's thumbnail, starts no file; see
    // JpegHeaderWalk.h), so the sectors of a scan must be classified in order with one
    // detector.
    QString classify(std::uint64_t position, std::span<const std::uint8_t> data,
                     std::int32_t scanMode);
    // The length the header of the file the last classify found gives itself (a RIFF file's
    // length as its chunks show it, a bitmap's whose header agrees with itself), or 0 when it
    // gives none that can be believed.
    std::int64_t foundLength() const { return foundLength_; }
    // The medium the positions of classify refer to: the last chunks of a RIFF file whose
    // size is short are read from it. Without one (the default) only the bytes given are read.
    void setMedium(MediumReader reader) { medium_ = std::move(reader); }

    // Finishes the recovered copy at path: finds the true end and type of camera raw and TIFF
    // copies, sets the copy's length and the new extension. The copy is only ever shortened, and
    // only to a length its own structure proves; anything damaged leaves it as it was.
    void finishFile(const QString& path);
    // The extension (with point) the last finished copy should get, or empty to keep its name.
    const QString& newExtension() const { return newExtension_; }
    // The longest copy a photo scan makes (kPhotoSizeCap unless set): finishing applies no end
    // beyond it, and the end searches of CRW and X3F copies look no further.
    void setPhotoSizeCap(std::int64_t cap) { photoSizeCap_ = cap; }

    // One TIFF directory entry as the tag collector keeps it.
    struct TTagRecord {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint32_t valueOrOffset = 0;
    };

private:
    QString photoType(std::span<const std::uint8_t> data) const;
    QString videoType(std::span<const std::uint8_t> data);

    // Finishing (imagedet_photofinish.cpp).
    void openCRW(const QString& path);
    void openX3F(const QString& path);
    void openTIFF(const QString& path);
    void openRAF(const QString& path);
    void parse_ciff(std::int64_t start, std::int64_t length);
    void parse_x3f(std::int64_t start, std::int64_t length);
    void parse_tiff(std::int32_t level, std::uint32_t ifdOffset, std::uint32_t parentTag);
    void walkEntry(std::int32_t level, std::int64_t entryOffset, std::uint32_t parentTag,
                   std::int64_t& stripOffset, std::int32_t& stripIndex);
    void findEmbeddedJpegEnd(std::uint32_t offset);
    std::int64_t searchTop(std::int64_t start, std::int64_t length) const;
    void raiseEnd(std::int64_t candidate);
    void walkFailed();
    void showOpenError(const char* format, const QString& path) const;

    Translate translate_;
    ImageDetectionRules rules_;
    FinishStream* stream_ = nullptr;  // the copy being finished, while an open routine runs
    std::uint16_t byteOrder_ = 0x4949;
    std::int64_t end_ = -1;  // true length found by finishing; -1 when none
    std::int64_t photoSizeCap_;
    QString newExtension_;  // with point, or empty
    // The tag collector of a TIFF walk: every entry of every directory visited, by tag.
    std::unique_ptr<THashTable> tagTable_;
    std::vector<std::unique_ptr<TTagRecord>> tagRecords_;
    // State of one TIFF walk: whether a damaged structure was met (the copy is then left as it
    // is), the furthest byte of the directories and their values, and what is left of the work
    // a walk may do, so that a hostile file cannot keep it busy.
    bool tiffDamaged_ = false;
    std::int64_t tiffStructureEnd_ = 0;
    std::int64_t entriesLeft_ = 0;
    std::int64_t scanBytesLeft_ = 0;
    // Set when the last classified sector began with a QuickTime preview atom: the "mdat" or
    // "moov" atom that follows it belongs to the same movie.
    bool movieContext_ = false;
    JpegHeaderWalk jpeg_;           // the segments of the JPEG the last hit opened
    std::int64_t foundLength_ = 0;  // see foundLength()
    MediumReader medium_;
};
