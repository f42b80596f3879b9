/*
 * Turns the directories of a parsed TIFF file into QImages. ReadTiff walks TFileTiff's directories
 * in order and calls decodeDirectory on each. decodeDirectory reads the photometric, size,
 * compression and depth tags, builds a colour table, checks the strip bounds and the byte
 * estimate, and copies rows out of the strips through StripBytes. Errors travel as exceptions: a
 * Message ends the walk and is shown by showMessage together with the last finished picture, and a
 * ReadFailure ends it silently. A photometric value above 3 stops the walk through the stop flag;
 * a directory that returns nothing is skipped and the walk goes on.
 */
#include "pictures/ReadTiff.h"

#include "pictures/ReadTiffTags.h"
#include "platform/desktop/Prompt.h"

#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace {

enum class Kind { Bilevel, Grey, Palette, Rgb };

// A value that should be there could not be read: the decode ends without a message.
struct ReadFailure {};

// Ends the decode with a message shown to the user.
struct Message {
    const char* text;
};

// firstValue is empty when the entry's type holds no readable integer or its data lies outside the
// file; both become a ReadFailure.
std::uint32_t need(const TGraphicTiff& dir, const TTiffEntry& e) {
    const auto v = dir.firstValue(e);
    if (!v)
        throw ReadFailure{};
    return *v;
}

// The tag's first value; the message when the tag is missing.
std::uint32_t tagValue(const TGraphicTiff& dir, std::uint16_t tag, const char* missing) {
    // A missing tag gives the caller's message, while a tag that is present but unreadable gives a
    // silent ReadFailure.
    const TTiffEntry* e = dir.entry(tag);
    if (e == nullptr)
        throw Message{missing};
    return need(dir, *e);
}

void checkCompression(const TGraphicTiff& dir, const char* compressed) {
    // Only compression value 1 is decoded; any other value gives the caller's message.
    if (tagValue(dir, kTiffCompression, "Error reading tag Compression") != 1)
        throw Message{compressed};
}

using Palette = std::array<QRgb, 256>;

// Index i gets grey step i, reversed when whiteIsZero. With 4 bits there are 16 levels scaled by
// 255 / 15, so step 1 is 17 and step 15 is 255, and entries 16 and up stay 0. With 8 bits the step
// is the grey value.
Palette greyRamp(std::uint32_t bits, bool whiteIsZero) {
    Palette p{};
    const int levels = bits == 4 ? 16 : 256;
    for (int i = 0; i < levels; ++i) {
        const int step = whiteIsZero ? levels - 1 - i : i;
        const int v = bits == 4 ? step * 255 / 15 : step;
        p[static_cast<std::size_t>(i)] = qRgb(v, v, v);
    }
    return p;
}

// The map holds all reds, then all greens, then all blues, n values each, as 16-bit numbers of
// which the high byte is kept: 0xFFFF gives 255 and 0x80FF gives 128. A count giving no entry or
// more than 256 falls back to an 8-bit grey ramp. The caller checks that the tag exists before
// calling.
Palette colorMap(const TGraphicTiff& dir) {
    const TTiffEntry& e = *dir.entry(kTiffColorMap);
    const std::size_t n = e.count / 3;
    if (n < 1 || n > 256)
        return greyRamp(8, false);
    const auto v = dir.values(e, 3 * n);
    if (!v)
        throw ReadFailure{};
    Palette p{};
    for (std::size_t i = 0; i < n; ++i)
        p[i] = qRgb(static_cast<int>(((*v)[i] >> 8) & 0xFF),
                    static_cast<int>(((*v)[n + i] >> 8) & 0xFF),
                    static_cast<int>(((*v)[2 * n + i] >> 8) & 0xFF));
    return p;
}

// The strips' bytes, one after the other, read in bounded pieces.
class StripBytes {
public:
    // Keeps references to the file and the strip list, which must outlive it; strip_ and inStrip_
    // mark the next unread byte.
    StripBytes(const TFileTiff& file, const std::vector<TTiffStrip>& strips)
        : file_(file), strips_(strips) {}

    // Copies the next out.size() bytes; what lies beyond the last strip stays as it is.
    void take(std::span<std::uint8_t> out) {
        while (!out.empty() && strip_ < strips_.size()) {
            const TTiffStrip& s = strips_[strip_];
            const std::uint64_t left = s.byteCount - inStrip_;
            if (left == 0) {
                ++strip_;
                inStrip_ = 0;
                continue;
            }
            // A single file read never asks for more than 1 MiB, however large the strip; a failed
            // read throws ReadFailure.
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::uint64_t>({left, out.size(), std::uint64_t{1} << 20}));
            const auto bytes = file_.read(std::uint64_t{s.offset} + inStrip_, n);
            if (!bytes)
                throw ReadFailure{};
            std::memcpy(out.data(), bytes->data(), n);
            out = out.subspan(n);
            inStrip_ += n;
        }
    }
    // Passes over bytes without reading them.
    void skip(std::uint64_t count) {
        // Moves the same cursor as take, so take and skip calls may alternate; it stops without
        // error once the strips run out.
        while (count > 0 && strip_ < strips_.size()) {
            const std::uint64_t left = strips_[strip_].byteCount - inStrip_;
            const std::uint64_t n = std::min(left, count);
            inStrip_ += n;
            count -= n;
            if (inStrip_ == strips_[strip_].byteCount) {
                ++strip_;
                inStrip_ = 0;
            }
        }
    }

private:
    const TFileTiff& file_;
    const std::vector<TTiffStrip>& strips_;
    std::size_t strip_ = 0;
    std::uint64_t inStrip_ = 0;
};

std::uint64_t imageBytes(std::uint64_t width, std::uint64_t height, std::uint32_t bitCount) {
    // 8-bit rows for 4-bit pictures (QImage has no 4-bit format), 32-bit aligned.
    const std::uint64_t bits = bitCount == 4 ? 8 : bitCount;
    // Example: 3 pixels at 24 bits give (72 + 31) / 32 * 4 = 12 bytes per row.
    return (width * bits + 31) / 32 * 4 * height;
}

// Decodes one directory. Nothing when the directory gives no picture; Message, ReadFailure or
// a stop (returned as stop = true) end the whole decode.
std::optional<QImage> decodeDirectory(const TFileTiff& file, const TGraphicTiff& dir, bool& stop) {
    const TTiffEntry* photometricEntry = dir.entry(kTiffPhotometric);
    if (photometricEntry == nullptr)
        throw Message{"Error reading tag Photometric interpretation"};
    const std::uint32_t photometric = need(dir, *photometricEntry);
    // Photometric 0 and 1 are bilevel or grey (0 meaning white is zero), 2 is RGB and 3 is
    // palette; larger values stop the walk and keep any earlier picture.
    if (photometric > 3) {
        stop = true;
        return std::nullopt;
    }
    const TTiffEntry* bitsEntry = dir.entry(kTiffBitsPerSample);
    Kind kind;
    if (photometric <= 1) {
        const std::optional<std::uint32_t> bits =
            bitsEntry ? std::optional(need(dir, *bitsEntry)) : std::nullopt;
        // A missing BitsPerSample counts as 1 bit; depths other than 1, 4 and 8 skip this
        // directory without a message.
        if (!bits || *bits == 1)
            kind = Kind::Bilevel;
        else if (*bits == 4 || *bits == 8)
            kind = Kind::Grey;
        else
            return std::nullopt;
    } else {
        kind = photometric == 3 ? Kind::Palette : Kind::Rgb;
    }

    const std::uint32_t width = tagValue(dir, kTiffImageWidth, "Error reading tag Image Width");
    const std::uint32_t height = tagValue(dir, kTiffImageLength, "Error reading tag Image Height");

    std::uint32_t bitCount = 0;
    Palette palette{};
    switch (kind) {
        case Kind::Bilevel:
            checkCompression(dir, "Cannot read compressed bilevel image!");
            bitCount = 1;
            // Photometric 0 makes index 0 white; photometric 1 makes it black.
            palette[0] = photometric == 0 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
            palette[1] = photometric == 0 ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
            break;
        case Kind::Grey:
            checkCompression(dir, "Cant read compressed Gray Scale Image");
            bitCount = tagValue(dir, kTiffBitsPerSample, "Error reading tag Bits Per Sample");
            if (bitCount != 4 && bitCount != 8)
                throw Message{"Error: Bits Per Sample not 4 or 8"};
            palette = greyRamp(bitCount, photometric == 0);
            break;
        case Kind::Palette:
            checkCompression(dir, "Cant read compressed ColorPaletImage");
            // The palette depth is taken as given; a depth outside 1, 4, 8 and 24 is refused
            // further down with the out-of-memory message.
            bitCount = tagValue(dir, kTiffBitsPerSample, "Error reading tag Bits Per Sample");
            if (dir.entry(kTiffColorMap) == nullptr)
                throw Message{"Error reading tag Color Table Offset"};
            palette = colorMap(dir);
            break;
        case Kind::Rgb: {
            checkCompression(dir, "Cant read compressed RGB Full Color Image");
            if (bitsEntry == nullptr)
                throw Message{"Error reading tag Bits Per Sample"};
            // Up to three sample sizes are read, and the check passes when any one of them is 8.
            const auto bits = dir.values(*bitsEntry, std::min<std::uint32_t>(bitsEntry->count, 3));
            if (!bits || bits->empty())
                throw ReadFailure{};
            if (std::find(bits->begin(), bits->end(), 8u) == bits->end())
                throw Message{"Error: Bits Per Sample (RGB) not 8"};
            bitCount = 24;
            break;
        }
    }

    if (dir.strips.empty())
        return std::nullopt;
    // Every strip must lie inside the file before any pixel byte is read; the sum is taken in 64
    // bits so it cannot wrap.
    for (const TTiffStrip& s : dir.strips)
        if (std::uint64_t{s.offset} + s.byteCount > file.size())
            throw Message{"Error reading image data"};

    // These limits keep width and height within int for the QImage constructor.
    if (width == 0 || height == 0 || width >= 65536 || height >= 65536)
        return std::nullopt;
    const TTiffEntry* rpsEntry = dir.entry(kTiffRowsPerStrip);
    // A missing RowsPerStrip means a single strip of full height; a larger value is cut down to
    // the height.
    const std::uint32_t rowsPerStrip = std::min(rpsEntry ? need(dir, *rpsEntry) : height, height);
    // Rows of no bytes hold no picture (and a strip of no rows has no row length).
    if (rowsPerStrip == 0)
        return std::nullopt;
    // Row length comes from the first strip alone: 3000 bytes over 10 rows gives 300 bytes per
    // row, which may include padding past the pixel bytes.
    const std::uint64_t bytesPerRow = dir.strips.front().byteCount / rowsPerStrip;
    if (bytesPerRow == 0)
        return std::nullopt;

    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
        throw Message{"Out Of Memory "};
    // Checked before the QImage is made, so an oversized picture allocates nothing.
    if (imageBytes(width, height, bitCount) > kMaxTiffPictureBytes)
        throw Message{"Out Of Memory "};
    const QImage::Format format = bitCount == 1    ? QImage::Format_Mono
                                  : bitCount == 24 ? QImage::Format_RGB888
                                                   : QImage::Format_Indexed8;
    QImage image(static_cast<int>(width), static_cast<int>(height), format);
    if (image.isNull())
        throw Message{"Out Of Memory "};
    image.fill(0);
    // Bilevel pictures get a 2-entry table and 4- and 8-bit pictures get all 256 entries; 24-bit
    // pictures have no table.
    if (bitCount != 24)
        image.setColorTable(
            QList<QRgb>(palette.begin(), palette.begin() + (bitCount == 1 ? 2 : 256)));

    // Each row takes bytesPerRow bytes of the strips; only the bytes that hold pixels are kept,
    // and rows the strips do not reach stay zero.
    const std::uint64_t pixelBytes = (std::uint64_t{width} * bitCount + 7) / 8;
    // Example: 100 pixels at 4 bits need (400 + 7) / 8 = 50 pixel bytes. With bytesPerRow 52, 50
    // bytes are taken and 2 skipped; with bytesPerRow 40, only 40 are taken and the rest of the
    // row stays 0.
    const std::size_t keep = static_cast<std::size_t>(std::min(bytesPerRow, pixelBytes));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(pixelBytes));
    StripBytes strips(file, dir.strips);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        strips.take(std::span(row).first(keep));
        strips.skip(bytesPerRow - keep);
        std::uint8_t* line = image.scanLine(static_cast<int>(y));
        if (bitCount == 4) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // 4-bit pixels are unpacked one per byte, high nibble first, into the Indexed8
                // row.
                const std::uint8_t b = row[x / 2];
                line[x] = (x % 2 == 0) ? b >> 4 : b & 0x0F;
            }
        } else {
            // row holds pixelBytes, which fits in the scan line because QImage rows are rounded up
            // to 32 bits.
            std::memcpy(line, row.data(), row.size());
        }
    }
    return image;
}

// Shows the text in an Ok-only prompt with no icon and no owner window, then returns the picture
// along with the same text.
TTiffPicture showMessage(QImage image, const char* text) {
    platform::PromptRequest request;
    request.text = QString::fromLatin1(text);
    request.icon = platform::PromptIcon::None;
    request.buttons = platform::PromptButtons::Ok;
    request.hasOwner = false;
    platform::showPrompt(request);
    return {std::move(image), request.text};
}

}  // namespace

TTiffPicture ReadTiff(QIODevice& stream) {
    TFileTiff file;
    if (!file.Parse(stream))
        return showMessage({}, "Not a valid TIFF file!");
    QImage result;
    try {
        // Each directory that gives a picture replaces result; one that gives nothing leaves the
        // earlier picture in place.
        for (const auto& dir : file.directories()) {
            bool stop = false;
            auto image = decodeDirectory(file, *dir, stop);
            if (stop)
                break;
            if (image)
                result = std::move(*image);
        }
    } catch (const Message& m) {
        return showMessage(std::move(result), m.text);
    } catch (const ReadFailure&) {
    }
    return {std::move(result), {}};
}
