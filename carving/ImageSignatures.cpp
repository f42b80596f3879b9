#include "carving/ImageSignatures.h"

#include "platform/base/AsciiText.h"
#include "platform/base/ByteOrder.h"
#include "platform/base/LogSink.h"

#include <algorithm>

namespace {

struct MagicSource {
    std::int32_t offset;
    const char* text;
    const char* type;
};

// The table in its written form; the order matters, the rules refer to entries by index.
constexpr MagicSource kMagicSources[] = {
    {6, R"(\x45\x78\x69\x66\x00\x00\x49\x49)", "JPG"},  // 0: "Exif", 0, 0, "II"
    {6, R"(\x4A\x46\x49\x46)", "JPG"},                  // 1: "JFIF"
    {0, R"(\xFF\xD8\xFF\xE1)", "JPG"},                  // 2: SOI + APP1
    {0, R"(\xFF\xD8\xFF\xDB\x00\x84\x00\x06)", "JPG"},  // 3: SOI + DQT
    {0, R"(\xFF\xD8\xFF\xE0)", "JPG"},                  // 4: SOI + APP0
    {0, R"(\x47\x49\x46\x38\x37\x61)", "GIF"},          // 5: "GIF87a"
    {0, R"(\x47\x49\x46\x38\x39\x61)", "GIF"},          // 6: "GIF89a"
    {0, R"(\x49\x49\x2A\x00)", "TIF"},                  // 7: "II*\0"
    {0, R"(\x4D\x4D\x00\x2A)", "TIF"},                  // 8: "MM\0*"
    {238, R"(\x01\x4A)", "NEF"},                        // 9
    {0, R"(\x42\x4D)", "BMP"},                          // 10: "BM"
    {14, R"(\x28\x00\x00\x00)", "BMP"},                 // 11: 40-byte info header
    {0, R"(\x52\x49\x46\x46)", "AVI"},                  // 12: "RIFF"
    {8, R"(\x41\x56\x49)", "AVI"},                      // 13: "AVI"
    {4, R"(\x6D\x64\x61\x74)", "MOV"},                  // 14: "mdat"
    {4, R"(\x6D\x6F\x6F\x76)", "MOV"},                  // 15: "moov"
    {0, R"(\x02\x64\x73\x73)", "DSS"},                  // 16
    {0, R"(\x49\x44\x33\x03)", "MP3"},                  // 17: "ID3" version 3
    {8, R"(\x57\x41\x56\x45\x66\x6D\x74)", "WAV"},      // 18: "WAVEfmt"
    {0, R"(\x89\x50\x4E\x47\x0D\x0A\x1A\x0A)", "PNG"},  // 19
    {0, R"(\x4D\x53\x5F\x56\x4F\x49\x43\x45)", "MSV"},  // 20: "MS_VOICE"
    {6, R"(\x48\x45\x41\x50\x43\x43\x44\x52)", "CRW"},  // 21: "HEAPCCDR"
    {0, R"(\x00\x00\x01\xBA)", "MPG"},                  // 22: pack header
    {12, R"(\x00\x00\x01\xBB)", "MPG"},                 // 23: system header
    {0, R"(\x4D\x4D\x4F\x52)", "ORF"},                  // 24: "MMOR"
    {0, R"(\x49\x49\x52\x53)", "ORF"},                  // 25: "IIRS"
    {0, R"(\x00\x4D\x52\x4D)", "MRW"},                  // 26
    {0, R"(\x46\x55\x4A\x49)", "RAF"},                  // 27: "FUJI"
    {0, R"(\x46\x4F\x56\x62)", "X3F"},                  // 28: "FOVb"
    {4, R"(\x70\x6E\x6F\x74)", "MOV"},                  // 29: "pnot"
    {14, R"(\x50\x49\x43\x54)", "MOV"},                 // 30: "PICT"
};

// Owns the table for the life of the program; the log lines mark when it is built and freed.
class SignatureTable {
public:
    SignatureTable() {
        platform::logLine(QStringLiteral("create sigs start"));
        entries_.reserve(std::size(kMagicSources));
        for (const MagicSource& source : kMagicSources)
            entries_.push_back(MagicEntry{source.offset,
                                          parseMagicPattern(QString::fromLatin1(source.text)),
                                          QString::fromLatin1(source.type)});
        platform::logLine(QStringLiteral("create sigs end"));
    }
    ~SignatureTable() { platform::logLine(QStringLiteral("free sigs")); }
    SignatureTable(const SignatureTable&) = delete;
    SignatureTable& operator=(const SignatureTable&) = delete;

    std::span<const MagicEntry> entries() const { return entries_; }

private:
    std::vector<MagicEntry> entries_;
};

const SignatureTable& table() {
    static const SignatureTable instance;
    return instance;
}

// Builds the table when the unit starts, as the detector expects it to exist from then on.
[[maybe_unused]] const bool tableBuiltAtStart = (table(), true);

}  // namespace

std::vector<std::uint8_t> parseMagicPattern(QStringView text) {
    const qsizetype length = text.size() / 4;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(length));
    qsizetype at = text.indexOf(u"\\x");
    while (at >= 0 && at + 3 < text.size()) {
        const int high = platform::hexDigit(text[at + 2].unicode());
        const int low = platform::hexDigit(text[at + 3].unicode());
        bytes.push_back(high < 0 || low < 0 ? 0 : static_cast<std::uint8_t>(high * 16 + low));
        at = text.indexOf(u"\\x", at + 4);
    }
    bytes.resize(static_cast<std::size_t>(length), 0);
    return bytes;
}

std::span<const MagicEntry> imageSignatures() {
    return table().entries();
}

bool matchesMagic(const MagicEntry& entry, std::span<const std::uint8_t> data) {
    if (entry.offset < 0 || entry.bytes.empty())
        return false;
    const platform::LeReader reader(data);
    const auto offset = static_cast<std::size_t>(entry.offset);
    if (!reader.has(offset, entry.bytes.size()))
        return false;
    // Almost every sector fails on the first byte; test it before the full comparison.
    if (data[offset] != entry.bytes.front())
        return false;
    return std::ranges::equal(reader.bytes(offset, entry.bytes.size()), entry.bytes);
}
