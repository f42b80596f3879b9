/*
 * Turns a PCX stream into a QImage. LoadPCX reads the 128-byte header through PCXReader and picks
 * one of five variants from bits per pixel and planes. It checks the size against
 * kMaxPCXPictureBytes and sets the colour table, then decodes line after line with DecodePCXLine
 * and copies each line into the image. The header, the lines and the run bytes all come from the
 * one PCXReader, so they must be read in that order. Only readTailPalette seeks the stream, and it
 * puts the position back afterwards. Variants other than the four decoded ones give a white
 * picture of the header's size.
 */
#include "pictures/PCX.h"

#include <QIODevice>
#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Bytes fetched from the stream per read; the bytes of one line may span two blocks.
constexpr std::size_t kBlockSize = 8192;
constexpr std::size_t kPaletteTail = 769;  // marker byte and 256 entries at the end of the file

// The 16-colour palette of version-3 files, as 6-bit red, green, blue.
constexpr std::uint8_t kDefaultPalette[16][3] = {
    {0, 0, 0},   {0, 0, 32},   {0, 32, 0},   {0, 32, 32},  {32, 0, 0}, {32, 0, 32},
    {32, 32, 0}, {42, 42, 42}, {21, 21, 21}, {0, 0, 63},   {0, 63, 0}, {0, 63, 63},
    {63, 0, 0},  {63, 0, 63},  {63, 63, 0},  {63, 63, 63},
};

// Reads the stream in blocks; a block is zero-filled first, so bytes past the end read as 0.
class PCXReader {
public:
    // The reader keeps a reference, so the stream must outlive it; pos_ starting at kBlockSize
    // makes the first PCXReadByte fetch a block.
    explicit PCXReader(QIODevice& stream) : stream_(stream) {}

    // Refills only when the block is used up. After a short read, the zero-filled rest of the
    // block is returned byte by byte; a later refill at the end of the stream gets no bytes, so
    // the whole block reads as 0.
    std::uint8_t PCXReadByte() {
        if (pos_ == kBlockSize) {
            block_.fill(0);
            const qint64 got = stream_.read(reinterpret_cast<char*>(block_.data()), kBlockSize);
            got_ = got > 0 ? static_cast<std::size_t>(got) : 0;
            // Each refill sets ended_ anew: any read of fewer than kBlockSize bytes counts as the
            // end, and exhausted() then compares pos_ with the number of real bytes in the block.
            ended_ = got_ < kBlockSize;
            pos_ = 0;
        }
        return block_[pos_++];
    }
    // Little-endian: bytes 0x3F then 0x01 give 0x013F, which is 319.
    std::uint16_t PCXReadWord() {
        const std::uint8_t lo = PCXReadByte();
        const std::uint8_t hi = PCXReadByte();
        return static_cast<std::uint16_t>(lo | (hi << 8));
    }
    // True when every byte still to come lies past the end of the stream (and so is 0).
    bool exhausted() const { return ended_ && pos_ >= got_; }

private:
    QIODevice& stream_;
    std::array<std::uint8_t, kBlockSize> block_{};
    std::size_t pos_ = kBlockSize;
    std::size_t got_ = 0;
    bool ended_ = false;
};

// A palette byte as a 6-bit intensity.
std::uint8_t sixBit(std::uint8_t value, std::uint8_t version) {
    unsigned v = value;
    // Version-2 palette bytes below 4 are treated as 2-bit levels and scaled by 85 first, so 3
    // becomes 255 and then 63; other bytes are only shifted down, so 200 becomes 50.
    if (version == 2 && v < 4)
        v *= 85;
    return static_cast<std::uint8_t>(v >> 2);
}

// Fields are read in file order and palette bytes become 6-bit values as they arrive; once this
// returns, the reader stands at the first byte of picture data.
TPCXHeader ReadPCXHeader(PCXReader& r) {
    TPCXHeader h;
    h.manufacturer = r.PCXReadByte();
    h.version = r.PCXReadByte();
    h.encoding = r.PCXReadByte();
    h.bitsPerPixel = r.PCXReadByte();
    h.xMin = r.PCXReadWord();
    h.yMin = r.PCXReadWord();
    h.xMax = r.PCXReadWord();
    h.yMax = r.PCXReadWord();
    r.PCXReadWord();  // resolution
    r.PCXReadWord();
    for (auto& entry : h.palette)
        for (auto& c : entry)
            c = sixBit(r.PCXReadByte(), h.version);
    r.PCXReadByte();  // reserved
    h.planes = r.PCXReadByte();
    h.bytesPerLine = r.PCXReadWord();
    h.paletteInfo = r.PCXReadWord();
    // The fields above take 70 bytes; these 58 complete the 128-byte header.
    for (int i = 0; i < 58; ++i)
        r.PCXReadByte();
    return h;
}

// The 256 colours stored behind the picture data. Bytes before the start of the stream count
// as 0. The stream's position is kept.
QList<QRgb> readTailPalette(QIODevice& stream, std::uint8_t version) {
    std::array<std::uint8_t, kPaletteTail> tail{};
    const qint64 back = stream.pos();
    // Counts back from the end of the whole device, not from where the PCX began. A device shorter
    // than 769 bytes gives a negative from: with 700 bytes, from is -69, skip is 69, and the 700
    // bytes land in tail[69..768] behind zeros.
    const qint64 from = stream.size() - static_cast<qint64>(kPaletteTail);
    const qint64 skip = from < 0 ? -from : 0;
    // If the seek fails the tail stays zero, so every colour is black.
    if (stream.seek(std::max<qint64>(from, 0)))
        stream.read(reinterpret_cast<char*>(tail.data() + skip),
                    static_cast<qint64>(kPaletteTail) - skip);
    // PCXReader reads its next block from the stream's current position, so without this it would
    // continue from the end of the file.
    stream.seek(back);
    QList<QRgb> colors;
    for (std::size_t i = 0; i < 256; ++i) {
        // Entry i uses tail[1 + 3i] to tail[3 + 3i]; tail[0], the marker byte, is not checked. A
        // 6-bit value times 4 ranges from 0 to 252.
        const auto c = [&](std::size_t k) { return 4 * sixBit(tail[1 + 3 * i + k], version); };
        colors.append(qRgb(c(0), c(1), c(2)));
    }
    return colors;
}

// memcpy that accepts an empty source (whose data pointer may be null).
void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::size_t count) {
    if (count > 0)
        std::memcpy(to, from, count);
}

enum class Variant { Mono, SixteenColours, Palette256, TrueColour, Blank };

// Only these four pairs of bits and planes are decoded; any other accepted depth, such as 24 bits
// with 1 plane, is Blank.
Variant variantOf(const TPCXHeader& h) {
    if (h.bitsPerPixel == 1 && h.planes == 1)
        return Variant::Mono;
    if (h.bitsPerPixel == 1 && h.planes == 4)
        return Variant::SixteenColours;
    if (h.bitsPerPixel == 8 && h.planes == 1)
        return Variant::Palette256;
    if (h.bitsPerPixel == 8 && h.planes == 3)
        return Variant::TrueColour;
    return Variant::Blank;
}

QImage::Format formatOf(Variant v) {
    switch (v) {
        case Variant::Mono:
            return QImage::Format_Mono;
        case Variant::SixteenColours:
        case Variant::Palette256:
            return QImage::Format_Indexed8;
        case Variant::TrueColour:
            return QImage::Format_RGB888;
        case Variant::Blank:
            break;
    }
    return QImage::Format_RGB32;
}

// Rows are rounded up to whole 32-bit words: a 100-pixel Mono picture needs (100 + 31) / 32 * 4 =
// 16 bytes per row. The 64-bit arithmetic cannot overflow even for 65536 x 65536 pixels at 32
// bits.
std::uint64_t imageBytes(int width, int height, QImage::Format format) {
    const std::uint64_t bits = format == QImage::Format_Mono       ? 1
                               : format == QImage::Format_Indexed8 ? 8
                               : format == QImage::Format_RGB888   ? 24
                                                                   : 32;
    return (std::uint64_t(width) * bits + 31) / 32 * 4 * std::uint64_t(height);
}

// Decodes one line of bytesPerLine x planes bytes. For 1 bit with 4 planes the bytes are spread
// over the pixels, plane n giving bit n of each pixel's colour index.
void DecodePCXLine(PCXReader& r, const TPCXHeader& h, std::vector<std::uint8_t>& line,
                   std::vector<std::uint8_t>& pixels, bool spreadPlanes) {
    const std::size_t total = std::size_t{h.bytesPerLine} * h.planes;
    std::size_t n = 0;
    while (n < total) {
        std::uint8_t value = r.PCXReadByte();
        std::size_t run = 1;
        // A byte with both top bits set holds a count of 0 to 63 in its low six bits, and the next
        // byte is the value to repeat; any other byte is a single literal. A run that passes total
        // is cut there and its remainder is dropped, not carried into the next line. A count of 0
        // consumes the value byte and writes nothing.
        if ((value & 0xC0) == 0xC0) {
            run = value & 0x3F;
            value = r.PCXReadByte();
        }
        for (; run > 0 && n < total; --run, ++n) {
            if (!spreadPlanes) {
                line[n] = value;
                continue;
            }
            // Byte n belongs to plane n / bytesPerLine and covers eight pixels, most significant
            // bit first. With bytesPerLine 2, n = 3 is plane 1 and covers pixels 8 to 15. pixels
            // must hold bytesPerLine x 8 entries and be zeroed beforehand, since bits are only
            // ORed in.
            const std::size_t plane = n / h.bytesPerLine;
            const std::size_t first = (n % h.bytesPerLine) * 8;
            for (std::size_t bit = 0; bit < 8; ++bit)
                pixels[first + bit] |=
                    static_cast<std::uint8_t>(((value >> (7 - bit)) & 1) << plane);
        }
    }
}

}  // namespace

TPCXPicture LoadPCX(QIODevice& stream) {
    PCXReader r(stream);
    const TPCXHeader h = ReadPCXHeader(r);
    // The checks run from cheapest to most costly, so nothing is allocated for a file that fails
    // the header tests.
    if (h.manufacturer != 10)
        return {{}, QStringLiteral("Not a PCX file, or header read error.")};
    static constexpr std::uint8_t kAccepted[] = {1, 4, 8, 16, 24, 32};
    if (std::find(std::begin(kAccepted), std::end(kAccepted), h.bitsPerPixel) ==
        std::end(kAccepted))
        return {{}, QStringLiteral("Not a valid PCX file!")};

    // When xMax is below xMin the width is 0 or less, and the picture is refused.
    const int width = h.width();
    const int height = h.height();
    if (width <= 0 || height <= 0)
        return {{}, QStringLiteral("The picture has no size.")};
    const Variant variant = variantOf(h);
    const QImage::Format format = formatOf(variant);
    if (imageBytes(width, height, format) > kMaxPCXPictureBytes)
        return {{}, QStringLiteral("The picture is too big.")};
    QImage image(width, height, format);
    // Catches an allocation that fails even though the size is within the limit.
    if (image.isNull())
        return {{}, QStringLiteral("The picture is too big.")};

    if (variant == Variant::Blank) {
        image.fill(Qt::white);
        return {image, {}};
    }
    // Index 0 everywhere, so lines that are never decoded keep colour 0.
    image.fill(0);

    switch (variant) {
        case Variant::Mono:
            image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
            break;
        case Variant::SixteenColours: {
            QList<QRgb> colors;
            for (std::size_t i = 0; i < 16; ++i) {
                // Version 3 uses the fixed table instead of the header palette. 4 x e + 3 maps
                // 6-bit 63 to 255 and 0 to 3.
                const std::uint8_t* e = h.version == 3 ? kDefaultPalette[i] : h.palette[i].data();
                colors.append(qRgb(4 * e[0] + 3, 4 * e[1] + 3, 4 * e[2] + 3));
            }
            // Decoded indices only reach 15; the table is padded with black to 256 entries.
            while (colors.size() < 256)
                colors.append(qRgb(0, 0, 0));
            image.setColorTable(colors);
            break;
        }
        case Variant::Palette256:
            image.setColorTable(readTailPalette(stream, h.version));
            break;
        default:
            break;
    }

    const std::size_t bpl = h.bytesPerLine;
    const bool spread = variant == Variant::SixteenColours;
    // Only one of the two buffers gets a size: line holds the raw bytes of all planes, and pixels
    // holds the per-pixel indices built for 16 colours.
    std::vector<std::uint8_t> line(spread ? 0 : bpl * h.planes);
    std::vector<std::uint8_t> pixels(spread ? bpl * 8 : 0);
    const auto w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        // The rest of the stream is zero bytes, which make zero lines; the picture holds them
        // already.
        if (r.exhausted())
            break;
        std::fill(line.begin(), line.end(), 0);
        std::fill(pixels.begin(), pixels.end(), 0);
        DecodePCXLine(r, h, line, pixels, spread);
        std::uint8_t* out = image.scanLine(y);
        switch (variant) {
            case Variant::Mono:
                // Packed bits are copied straight across, limited to the shorter of the file's
                // line and the image's row.
                copyBytes(out, line.data(),
                          std::min(bpl, static_cast<std::size_t>(image.bytesPerLine())));
                break;
            case Variant::SixteenColours:
                copyBytes(out, pixels.data(), std::min(w, pixels.size()));
                break;
            case Variant::Palette256:
                copyBytes(out, line.data(), std::min(w, bpl));
                break;
            case Variant::TrueColour:
                // A line holds the red plane, then green, then blue, bpl bytes each; they are
                // interleaved into RGB888's R, G, B byte order, and pixels past bpl stay 0.
                for (std::size_t x = 0; x < std::min(w, bpl); ++x) {
                    out[3 * x] = line[x];
                    out[3 * x + 1] = line[bpl + x];
                    out[3 * x + 2] = line[2 * bpl + x];
                }
                break;
            case Variant::Blank:
                break;
        }
    }
    return {image, {}};
}
