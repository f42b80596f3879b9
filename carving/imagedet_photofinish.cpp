// TImageDetection, photo finishing: after a photo scan every recovered copy is examined once more.
// Camera raw and TIFF copies carry the foreign bytes that followed them on the medium; their own
// structure tells where they really end, and a TIFF's tags tell which camera format it really is.

#include "carving/FinishStream.h"
#include "carving/imagedet.h"
#include "platform/base/FormatText.h"
#include "platform/base/LogSink.h"
#include "platform/base/SourceText.h"
#include "platform/base/TiffTypes.h"
#include "platform/desktop/Prompt.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// Work one TIFF walk may do at most. Real files have a few hundred entries and a few embedded
// JPEG searches; a crafted file could otherwise point hundreds of directories at each other.
constexpr std::int64_t kTiffEntryBudget = 100000;
constexpr std::int64_t kTiffScanBudget = 64LL * 1024 * 1024;

constexpr std::int64_t kEntrySize = 12;
constexpr std::int64_t kRafHeaderEnd = 108;  // the last block's offset and length end here

// The tag of the JPEG preview inside a Canon maker note.
constexpr std::uint32_t kCanonJpeg = 129;

// The EXIF tags FileSource, SceneType and CFAPattern, which Canon raw files leave out, and three
// private tags only Canon writes.
constexpr std::array<std::uint32_t, 3> kExifSourceTags = {kTiffFileSource, kTiffSceneType,
                                                          kTiffCfaPattern};
constexpr std::array<std::uint32_t, 3> kCanonTags = {50648, 50649, 50656};

// A value the structure names lies outside the copy.
struct TiffReadError {};
// The walk has used up its work budget.
struct TiffLimitReached {};

// Formats a trace line only when a log is open: a walk can produce thousands of them.
void trace(const QString& format, std::initializer_list<FormatArg> args) {
    if (platform::loggingOn())
        platform::logLine(FormatText(format, args));
}

// Photo finishing sizes values by the types of TIFF 6.0 alone; any other type counts one byte.
std::uint32_t finishTypeSize(std::uint16_t type) {
    return tiffTypeSize(type, TTiffTypeSet::UpToDouble).value_or(1);
}

// The limit, or no limit for 0.
std::uint32_t capped(std::uint32_t count, std::uint32_t limit) {
    return limit == 0 ? count : std::min(count, limit);
}

bool hasBytes(FinishStream& stream, std::int64_t offset, std::string_view text) {
    std::array<std::uint8_t, 16> raw{};
    if (text.size() > raw.size())
        return false;
    const std::span<std::uint8_t> got(raw.data(), text.size());
    return stream.bytesAt(offset, got) &&
           std::equal(got.begin(), got.end(), text.begin(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

// "II" or "MM" from the first two bytes; 0 when they are neither or missing.
std::uint16_t byteOrderOf(FinishStream& stream) {
    std::array<std::uint8_t, 2> raw{};
    if (!stream.bytesAt(0, raw) || raw[0] != raw[1])
        return 0;
    const auto order = static_cast<std::uint16_t>(raw[0] | (raw[1] << 8));
    return order == FinishStream::kIntelOrder || order == FinishStream::kMotorolaOrder ? order : 0;
}

template <typename T>
T need(std::optional<T> v) {
    if (!v)
        throw TiffReadError{};
    return *v;
}

// Points the detector's stream at a stream for the time of one open routine.
class StreamScope {
public:
    StreamScope(FinishStream*& slot, FinishStream& stream) : slot_(slot) { slot_ = &stream; }
    ~StreamScope() { slot_ = nullptr; }
    StreamScope(const StreamScope&) = delete;
    StreamScope& operator=(const StreamScope&) = delete;

private:
    FinishStream*& slot_;
};

}  // namespace

void TImageDetection::finishFile(const QString& path) {
    platform::logLine(QStringLiteral("finishFile start"));
    end_ = -1;
    newExtension_.clear();
    try {
        // The extension, compared exactly: what follows the last point of the name.
        if (path.endsWith(QLatin1String(".CRW")))
            openCRW(path);
        else if (path.endsWith(QLatin1String(".X3F")))
            openX3F(path);
        else if (path.endsWith(QLatin1String(".TIF")))
            openTIFF(path);
        else if (path.endsWith(QLatin1String(".RAF")))
            openRAF(path);

        if (!newExtension_.isEmpty())
            trace(QStringLiteral("ImageDet.Finishfile: New file extension for %s is %s"),
                  {fmtStr(path), fmtStr(newExtension_)});

        if (end_ != -1) {
            // The copy only ever gets shorter: a length beyond it (or beyond what a photo scan
            // carves) can only come from damaged fields, and lengthening would add bytes that
            // were never read from the medium.
            const std::int64_t length = QFileInfo(path).size();
            if (end_ > std::min(length, photoSizeCap_)) {
                trace(QStringLiteral("ImageDet.Finishfile: size %d of %s lies beyond the copy "
                                     "(%d bytes); the copy is kept as it is"),
                      {fmtInt(end_), fmtStr(path), fmtInt(length)});
                end_ = -1;
            }
        }
        if (end_ != -1) {
            trace(QStringLiteral("ImageDet.Finishfile: Resizing file %s, size %d"),
                  {fmtStr(path), fmtInt(end_)});
            QFile copy(path);
            if (!copy.open(QIODevice::ReadWrite) || !copy.resize(end_))
                platform::logLine(QStringLiteral("ImageDet.Finishfile: error truncating file"));
        }
    } catch (const std::exception& e) {
        platform::logLine(QStringLiteral("ImageDet.Finishfile: ") +
                          QString::fromLocal8Bit(e.what()));
    }
    platform::logLine(QStringLiteral("finishFile end"));
}

// Where the backward end searches begin: the last 4 bytes of the copy, or of the longest copy a
// photo scan makes when the copy is longer. An end beyond that cap is never applied, so a match
// there can only be foreign bytes; stopping at it would hide the true end, and walking there
// would cost a walk over the whole copy.
std::int64_t TImageDetection::searchTop(std::int64_t start, std::int64_t length) const {
    return std::min(start + length, photoSizeCap_) - 4;
}

void TImageDetection::raiseEnd(std::int64_t candidate) {
    if (candidate > end_)
        end_ = candidate;
}

void TImageDetection::walkFailed() {
    tiffDamaged_ = true;
}

// An error box with OK and the format's text, translated, with the path.
void TImageDetection::showOpenError(const char* format, const QString& path) const {
    const QString english = QString::fromLatin1(format);
    platform::PromptRequest request;
    request.text = FormatText(translate_ ? translate_(english) : english, {fmtStr(path)});
    request.icon = platform::PromptIcon::Error;
    request.buttons = platform::PromptButtons::Ok;
    platform::showPrompt(request);
}

// Canon raw (CIFF).

void TImageDetection::openCRW(const QString& path) {
    FinishStream stream;
    if (!stream.open(path)) {
        showOpenError(SourceText("Error opening crw-file %s"), path);
        return;
    }
    const StreamScope scope(stream_, stream);
    byteOrder_ = byteOrderOf(stream);
    if (byteOrder_ == 0)
        return;
    stream.setByteOrder(byteOrder_);
    const auto headerLength = stream.u32At(2);
    if (headerLength && hasBytes(stream, 6, "HEAPCCDR"))
        parse_ciff(*headerLength, stream.size() - *headerLength);
}

// The root heap ends with the offset (from the heap start) of its directory: a 16-bit entry
// count and count 10-byte entries that end exactly where that offset field begins.
void TImageDetection::parse_ciff(std::int64_t start, std::int64_t length) {
    platform::logLine(QStringLiteral("parse_ciff"));
    for (std::int64_t i = searchTop(start, length); i >= start + 1; --i) {
        const auto field = stream_->u32At(i);
        if (!field)
            continue;
        const std::int64_t c = start + *field;
        if (i - 32768 < c && c < i - 4) {
            const auto count = stream_->u16At(c);
            if (count && c + std::int64_t{*count} * 10 + 2 == i) {
                platform::logLine(QStringLiteral("parse_ciff found"));
                end_ = i + 4;
                break;
            }
        }
    }
    platform::logLine(QStringLiteral("parse_ciff done"));
}

// Sigma raw (X3F).

void TImageDetection::openX3F(const QString& path) {
    platform::logLine(QStringLiteral("openX3F start"));
    FinishStream stream;
    if (!stream.open(path)) {
        showOpenError(SourceText("Error opening x3f-file %s"), path);
    } else {
        const StreamScope scope(stream_, stream);
        byteOrder_ = FinishStream::kIntelOrder;
        stream.setByteOrder(byteOrder_);
        if (hasBytes(stream, 0, "FOVb"))
            parse_x3f(4, stream.size() - 4);
    }
    platform::logLine(QStringLiteral("openX3F end"));
}

// The file ends with the absolute offset of its directory section: "SECd", a version, an entry
// count and count 12-byte entries that end exactly where that offset field begins.
void TImageDetection::parse_x3f(std::int64_t start, std::int64_t length) {
    platform::logLine(QStringLiteral("parse_x3f"));
    for (std::int64_t i = searchTop(start, length); i >= start + 1; --i) {
        const auto field = stream_->u32At(i);
        if (!field)
            continue;
        const std::int64_t c = *field;
        if (i - 32768 < c && c < i - 4 && hasBytes(*stream_, c, "SECd")) {
            const auto version = stream_->u32At(c + 4);
            const auto count = stream_->u32At(c + 8);
            if (version && count && c + 12 + std::int64_t{*count} * 12 == i) {
                platform::logLine(QStringLiteral("parse_x3f found"));
                end_ = i + 4;
                break;
            }
        }
    }
    platform::logLine(QStringLiteral("parse_x3f done"));
}

// Fuji raw (RAF): the header names the offset and length of the file's last block.

void TImageDetection::openRAF(const QString& path) {
    platform::logLine(QStringLiteral("openRAF start"));
    FinishStream stream;
    if (!stream.open(path)) {
        showOpenError(SourceText("Error opening RAF-file %s"), path);
    } else {
        const StreamScope scope(stream_, stream);
        byteOrder_ = FinishStream::kMotorolaOrder;
        stream.setByteOrder(byteOrder_);
        const auto offset = stream.u32At(100);
        const auto length = stream.u32At(104);
        if (offset && length) {
            end_ = std::int64_t{*offset} + *length;
            // A zeroed or damaged header would otherwise cut the copy inside the header itself.
            if (end_ < kRafHeaderEnd) {
                trace(QStringLiteral("openRAF - last block ends at %d, inside the header"),
                      {fmtInt(end_)});
                end_ = -1;
            }
        }
    }
    platform::logLine(QStringLiteral("openRAF end"));
}

// TIFF and the raw formats built on it (CR2, NEF, DNG).

void TImageDetection::openTIFF(const QString& path) {
    platform::logLine(QStringLiteral("openTIFF start"));
    FinishStream stream;
    if (!stream.open(path)) {
        showOpenError(SourceText("Error opening TIFF-file %s"), path);
        platform::logLine(QStringLiteral("openTIFF end"));
        return;
    }
    const StreamScope scope(stream_, stream);
    byteOrder_ = byteOrderOf(stream);
    stream.setByteOrder(byteOrder_);
    const auto magic = stream.u16At(2);
    const auto firstIfd = stream.u32At(4);
    if (byteOrder_ != 0 && magic == 42 && firstIfd) {
        tagTable_ = std::make_unique<THashTable>();
        tagRecords_.clear();
        tiffDamaged_ = false;
        tiffStructureEnd_ = 8;
        entriesLeft_ = kTiffEntryBudget;
        scanBytesLeft_ = kTiffScanBudget;

        parse_tiff(0, *firstIfd, 0);

        const auto missing = [this](const std::array<std::uint32_t, 3>& tags) {
            return std::count_if(tags.begin(), tags.end(), [this](std::uint32_t tag) {
                return tagTable_->Get(static_cast<std::int32_t>(tag)) == nullptr;
            });
        };
        const auto exifMissing = missing(kExifSourceTags);
        const auto canonMissing = missing(kCanonTags);
        if (exifMissing == 3 && canonMissing <= 1)
            newExtension_ = QStringLiteral(".CR2");
        if (canonMissing == 3 && exifMissing <= 1)
            newExtension_ = QStringLiteral(".NEF");
        if (tagTable_->Get(kTiffDngVersion) != nullptr)
            newExtension_ = QStringLiteral(".DNG");

        if (end_ != -1) {
            if (tiffDamaged_) {
                // Part of the structure could not be read: the copy is most likely cut short or
                // broken, and any length found so far may lie inside the file.
                platform::logLine(QStringLiteral("openTIFF - damaged structure, length kept"));
                end_ = -1;
            } else {
                // The directories and the values they point at belong to the file even where
                // they follow the image data.
                raiseEnd(tiffStructureEnd_);
            }
        }

        platform::logLine(QStringLiteral("openTIFF - iterating hash entries"));
        tagTable_.reset();
        tagRecords_.clear();
    }
    platform::logLine(QStringLiteral("openTIFF end"));
}

void TImageDetection::parse_tiff(std::int32_t level, std::uint32_t ifdOffset,
                                 std::uint32_t parentTag) {
    platform::logLine(QStringLiteral("parse_tiff"));
    if (level >= rules_.tiffWalk.maxLevel) {
        trace(QStringLiteral("Error: maximum allowed level reached: %d ; ifdofs (hex): %x ; "
                             "parenttag (hex): %x"),
              {fmtInt(level), fmtUInt(ifdOffset), fmtUInt(parentTag)});
        return;
    }
    if (ifdOffset == 0)
        return;
    try {
        std::int64_t offset = ifdOffset;
        for (std::int32_t directory = 1;; ++directory) {
            trace(QStringLiteral("level: %d ; ifdofs (hex): %x"), {fmtInt(level), fmtInt(offset)});
            if (!stream_->seek(offset)) {
                end_ = -1;
                walkFailed();
                break;
            }
            const std::uint16_t count = need(stream_->readU16());
            const std::uint32_t maxEntries = rules_.tiffWalk.maxEntries;
            if (maxEntries != 0 && count > maxEntries) {
                platform::logLine(QStringLiteral("entrycount too big: ") + QString::number(count));
                end_ = -1;
                walkFailed();
                break;
            }
            std::int64_t stripOffset = -1;
            std::int32_t stripIndex = -1;
            for (std::uint32_t k = 0; k < count; ++k)
                walkEntry(level, offset + 2 + k * kEntrySize, parentTag, stripOffset, stripIndex);
            const std::int64_t next = offset + 2 + count * kEntrySize;
            tiffStructureEnd_ = std::max(tiffStructureEnd_, std::min(next + 4, stream_->size()));
            if (directory >= rules_.tiffWalk.maxChain) {
                trace(QStringLiteral("Error: maximum allowed ifdcounter reached: %d ; ifdofs "
                                     "(hex): %x ; parenttag (hex): %x"),
                      {fmtInt(directory), fmtInt(offset), fmtUInt(parentTag)});
                break;
            }
            offset = need(stream_->u32At(next));
            if (offset == 0)
                break;
        }
    } catch (const TiffReadError&) {
        end_ = -1;
        walkFailed();
    } catch (const TiffLimitReached&) {
        platform::logLine(QStringLiteral("parse_tiff - too many entries, walk stopped"));
        end_ = -1;
        walkFailed();
    } catch (const std::exception& e) {
        platform::logLine(QStringLiteral("parse_tiff - ") + QString::fromLocal8Bit(e.what()));
        end_ = -1;
        walkFailed();
    }
    platform::logLine(QStringLiteral("parse_tiff done"));
}

// One directory entry at entryOffset: collect it and follow what it points at. stripOffset and
// stripIndex carry the largest strip offset of the directory to its strip byte counts.
void TImageDetection::walkEntry(std::int32_t level, std::int64_t entryOffset,
                                std::uint32_t parentTag, std::int64_t& stripOffset,
                                std::int32_t& stripIndex) {
    if (--entriesLeft_ < 0)
        throw TiffLimitReached{};
    std::array<std::uint8_t, kEntrySize> raw{};
    if (!stream_->bytesAt(entryOffset, raw))
        throw TiffReadError{};
    const auto tag = static_cast<std::uint16_t>(need(stream_->decode(raw, 0, 2)));
    const auto type = static_cast<std::uint16_t>(need(stream_->decode(raw, 2, 2)));
    const std::uint32_t count = need(stream_->decode(raw, 4, 4));
    const std::uint32_t valueOrOffset = need(stream_->decode(raw, 8, 4));
    const std::span<const std::uint8_t> valueBytes = std::span(raw).subspan(8, 4);
    const std::uint32_t unit = finishTypeSize(type);
    const std::uint64_t size = std::uint64_t{unit} * count;
    trace(QStringLiteral("level: %d ; tag(hex) %x ; tagtype(dec) %d ; count(dec) %d ; "
                         "valueofs(hex) %x ; tagsize(dec) %d"),
          {fmtInt(level), fmtUInt(tag), fmtUInt(type), fmtUInt(count), fmtUInt(valueOrOffset),
           fmtUInt(size)});

    auto record = std::make_unique<TTagRecord>(TTagRecord{tag, type, count, valueOrOffset});
    tagTable_->Put(tag, record.get());
    tagRecords_.push_back(std::move(record));
    if (size > 4 && valueOrOffset + size <= static_cast<std::uint64_t>(stream_->size()))
        tiffStructureEnd_ =
            std::max(tiffStructureEnd_, static_cast<std::int64_t>(valueOrOffset + size));

    // The k-th value, read by the size of the entry's type: from the value bytes when the data
    // fit in them, else from the file.
    const auto value = [&](std::uint32_t k) -> std::uint32_t {
        if (unit != 2 && unit != 4)
            return 0;
        if (size <= 4)
            return need(stream_->decode(valueBytes, k * unit, unit));
        const std::int64_t at = std::int64_t{valueOrOffset} + std::int64_t{k} * unit;
        return unit == 2 ? need(stream_->u16At(at)) : need(stream_->u32At(at));
    };

    if (tag == kTiffMakerNote && parentTag == kTiffExifIfd) {
        parse_tiff(level + 1, valueOrOffset, kTiffMakerNote);
        return;
    }
    if (parentTag == kTiffMakerNote) {
        if (tag == kCanonJpeg)
            findEmbeddedJpegEnd(valueOrOffset);
        return;
    }
    switch (tag) {
        case kTiffExifIfd:
        case kTiffSubIfds:
            if (level == 0) {
                for (std::uint32_t k = 0; k < std::min<std::uint32_t>(count, 2); ++k) {
                    const std::uint32_t sub = value(k);
                    if (!stream_->seek(sub))
                        trace(QStringLiteral("Error: could not seek to subifd: ofs (hex): %x ; tag "
                                             "(hex): %x"),
                              {fmtUInt(sub), fmtUInt(tag)});
                    parse_tiff(level + 1, sub, tag);
                }
            }
            break;
        case kTiffStripOffsets: {
            // A copy of n bytes holds at most n values: a count beyond that walks no further
            // than the first value past the copy's end, which ends the walk as damaged.
            const auto held =
                static_cast<std::uint64_t>(std::max<std::int64_t>(stream_->size(), 0));
            const auto values = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(capped(count, rules_.tiffWalk.maxStripValues), held + 1));
            for (std::uint32_t k = 0; k < values; ++k) {
                const std::int64_t v = value(k);
                if (stripIndex < 0 || v > stripOffset) {
                    stripOffset = v;
                    stripIndex = static_cast<std::int32_t>(k);
                }
            }
            break;
        }
        case kTiffStripByteCounts:
            if (stripIndex >= 0 && static_cast<std::uint32_t>(stripIndex) <
                                       capped(count, rules_.tiffWalk.maxStripValues)) {
                const std::int64_t byteCount = value(static_cast<std::uint32_t>(stripIndex));
                platform::logLine(QStringLiteral("parse_tiff found"));
                raiseEnd(stripOffset + byteCount);
            }
            break;
        case kTiffXmp:
            if (rules_.tiffWalk.xmpEnd && level == 0) {
                platform::logLine(QStringLiteral("parse_tiff xmp meta"));
                raiseEnd(std::int64_t{valueOrOffset} + count + 355);
            }
            break;
        default:
            break;
    }
}

// The JPEG preview inside a Canon maker note: its end is the first FF D9 that closes a 16-byte
// block, or the first FF D9 00 inside one.
void TImageDetection::findEmbeddedJpegEnd(std::uint32_t offset) {
    if (!stream_->seek(offset)) {
        trace(QStringLiteral("Error: could not seek to Canon JPEG data: ofs (hex): %x"),
              {fmtUInt(offset)});
        walkFailed();
        return;
    }
    std::array<std::uint8_t, 16> block{};
    for (;;) {
        if (scanBytesLeft_ <= 0)
            throw TiffLimitReached{};
        const std::int64_t blockStart = stream_->position();
        const std::size_t n = stream_->read(block);
        scanBytesLeft_ -= static_cast<std::int64_t>(block.size());
        if (n == 0)
            return;
        if (n == block.size() && block[14] == 0xFF && block[15] == 0xD9) {
            end_ = blockStart + 16;
            return;
        }
        for (std::size_t j = 0; j + 2 < n; ++j) {
            if (block[j] == 0xFF && block[j + 1] == 0xD9 && block[j + 2] == 0x00) {
                end_ = blockStart + static_cast<std::int64_t>(j) + 3;
                return;
            }
        }
    }
}
