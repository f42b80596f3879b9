#pragma once
// Builders for TIFF and PCX files made byte by byte in the tests, a recorder of message boxes and
// a check for ImageMagick's convert.

#include "platform/desktop/Prompt.h"
#include "support/BuildFixture.h"
#include "support/ModalPrompts.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace decoders_test {

// --- TIFF -------------------------------------------------------------------------------------

enum : std::uint16_t { kByte = 1, kShort = 3, kLong = 4 };

struct TiffField {
    std::uint16_t tag;
    std::uint16_t type;
    std::vector<std::uint32_t> values;
    // When set: the entry announces this many values and holds values[0] as the offset of them.
    std::uint32_t rawCount = 0;
};

struct TiffDir {
    std::vector<TiffField> fields;
    // Strip data; the builder adds StripOffsets and StripByteCounts (LONG) for them unless the
    // fields hold those tags already.
    std::vector<QByteArray> strips;
};

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : big_(bigEndian) {}

    void put(std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = big_ ? 8 * (width - 1 - i) : 8 * i;
            out.append(static_cast<char>((v >> shift) & 0xFF));
        }
    }
    void patch(std::size_t at, std::uint32_t v) {
        QByteArray saved = out;
        out.truncate(static_cast<qsizetype>(at));
        put(v, 4);
        out.append(saved.mid(static_cast<qsizetype>(at) + 4));
    }
    QByteArray out;

private:
    bool big_;
};

inline int typeWidth(std::uint16_t type) {
    return type == kByte ? 1 : type == kShort ? 2 : 4;
}

// The file, and where each directory's next-IFD offset sits (for making loops).
struct TiffFile {
    QByteArray bytes;
    std::vector<std::uint32_t> ifdOffsets;
    std::vector<std::size_t> nextFieldAt;
};

inline TiffFile buildTiff(std::vector<TiffDir> dirs, bool bigEndian = false) {
    TiffWriter w(bigEndian);
    w.out.append(bigEndian ? "MM" : "II");
    w.put(42, 2);
    w.put(0, 4);
    TiffFile file;
    std::size_t linkAt = 4;
    for (TiffDir& d : dirs) {
        const auto has = [&](std::uint16_t tag) {
            return std::any_of(d.fields.begin(), d.fields.end(),
                               [&](const TiffField& f) { return f.tag == tag; });
        };
        if (!d.strips.empty() && !has(273)) {
            TiffField offsets{273, kLong, {}}, counts{279, kLong, {}};
            for (const QByteArray& s : d.strips) {
                offsets.values.push_back(static_cast<std::uint32_t>(w.out.size()));
                counts.values.push_back(static_cast<std::uint32_t>(s.size()));
                w.out.append(s);
            }
            d.fields.push_back(offsets);
            d.fields.push_back(counts);
        }
        std::stable_sort(d.fields.begin(), d.fields.end(),
                         [](const TiffField& a, const TiffField& b) { return a.tag < b.tag; });
        // Values that do not fit in their entry go before the directory.
        std::vector<std::uint32_t> valueAt(d.fields.size(), 0);
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const TiffField& f = d.fields[i];
            if (f.rawCount != 0 || f.values.size() * typeWidth(f.type) <= 4)
                continue;
            if (w.out.size() % 2)
                w.out.append('\0');
            valueAt[i] = static_cast<std::uint32_t>(w.out.size());
            for (std::uint32_t v : f.values)
                w.put(v, typeWidth(f.type));
        }
        if (w.out.size() % 2)
            w.out.append('\0');
        const auto ifd = static_cast<std::uint32_t>(w.out.size());
        w.patch(linkAt, ifd);
        file.ifdOffsets.push_back(ifd);
        w.put(static_cast<std::uint32_t>(d.fields.size()), 2);
        for (std::size_t i = 0; i < d.fields.size(); ++i) {
            const TiffField& f = d.fields[i];
            w.put(f.tag, 2);
            w.put(f.type, 2);
            if (f.rawCount != 0) {
                w.put(f.rawCount, 4);
                w.put(f.values.at(0), 4);
                continue;
            }
            w.put(static_cast<std::uint32_t>(f.values.size()), 4);
            if (valueAt[i] != 0) {
                w.put(valueAt[i], 4);
                continue;
            }
            int used = 0;
            for (std::uint32_t v : f.values) {
                w.put(v, typeWidth(f.type));
                used += typeWidth(f.type);
            }
            for (; used < 4; ++used)
                w.out.append('\0');
        }
        linkAt = static_cast<std::size_t>(w.out.size());
        file.nextFieldAt.push_back(linkAt);
        w.put(0, 4);
    }
    file.bytes = w.out;
    return file;
}

// Points directory i's next-IFD field at an offset.
inline void setNext(TiffFile& f, std::size_t i, std::uint32_t target, bool bigEndian = false) {
    TiffWriter w(bigEndian);
    w.out = f.bytes;
    w.patch(f.nextFieldAt[i], target);
    f.bytes = w.out;
}

// A directory with the usual tags and one strip holding all rows.
inline TiffDir tiffDir(std::uint32_t width, std::uint32_t height, std::uint32_t photometric,
                       std::vector<std::uint32_t> bits, QByteArray pixels) {
    TiffDir d;
    d.fields = {{256, kLong, {width}},
                {257, kShort, {height}},
                {259, kShort, {1}},
                {262, kShort, {photometric}},
                {278, kLong, {height}}};
    if (!bits.empty())
        d.fields.push_back({258, kShort, bits});
    d.strips = {pixels};
    return d;
}

inline void removeField(TiffDir& d, std::uint16_t tag) {
    d.fields.erase(std::remove_if(d.fields.begin(), d.fields.end(),
                                  [&](const TiffField& f) { return f.tag == tag; }),
                   d.fields.end());
}
inline void setField(TiffDir& d, TiffField field) {
    removeField(d, field.tag);
    d.fields.push_back(std::move(field));
}

// --- PCX --------------------------------------------------------------------------------------

struct PcxSpec {
    std::uint8_t manufacturer = 10;
    std::uint8_t version = 5;
    std::uint8_t bitsPerPixel = 8;
    std::uint8_t planes = 1;
    int width = 1;
    int height = 1;
    int bytesPerLine = -1;  // -1: the width in bytes, rounded up to even
    std::array<std::uint8_t, 48> palette{};
};

inline void putLe16(QByteArray& b, int at, int v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

inline int bytesPerLineOf(const PcxSpec& s) {
    if (s.bytesPerLine >= 0)
        return s.bytesPerLine;
    const int bytes = (s.width * s.bitsPerPixel + 7) / 8;
    return bytes + (bytes % 2);
}

// Run-length encodes one line the way PCX writers do: runs of up to 63 bytes, and single
// bytes with both top bits set written as runs of one.
inline QByteArray encodePcxLine(const QByteArray& line) {
    QByteArray out;
    for (qsizetype i = 0; i < line.size();) {
        qsizetype n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63)
            ++n;
        const auto v = static_cast<std::uint8_t>(line[i]);
        if (n > 1 || (v & 0xC0) == 0xC0)
            out.append(static_cast<char>(0xC0 | n));
        out.append(static_cast<char>(v));
        i += n;
    }
    return out;
}

// Header followed by the encoded lines (each bytesPerLine x planes bytes, zero-padded).
inline QByteArray buildPcx(const PcxSpec& s, const std::vector<QByteArray>& lines) {
    QByteArray b(128, '\0');
    b[0] = static_cast<char>(s.manufacturer);
    b[1] = static_cast<char>(s.version);
    b[2] = 1;
    b[3] = static_cast<char>(s.bitsPerPixel);
    putLe16(b, 8, s.width - 1);
    putLe16(b, 10, s.height - 1);
    for (int i = 0; i < 48; ++i)
        b[16 + i] = static_cast<char>(s.palette[static_cast<std::size_t>(i)]);
    b[65] = static_cast<char>(s.planes);
    putLe16(b, 66, bytesPerLineOf(s));
    const qsizetype lineBytes = qsizetype{bytesPerLineOf(s)} * s.planes;
    for (QByteArray line : lines) {
        line.resize(lineBytes, '\0');
        b.append(encodePcxLine(line));
    }
    return b;
}

// --- Message boxes and tools -------------------------------------------------------------------

// Records the texts of the message boxes shown while it lives.
class PromptRecorder {
public:
    PromptRecorder()
        : scope_([this](const platform::PromptRequest& r) {
              texts.append(r.text);
              return platform::PromptResult::Ok;
          }) {}
    QStringList texts;

private:
    testsupport::ScopedModalPrompts scope_;
};

inline bool haveConvert() {
    return !testsupport::findTool(QStringLiteral("convert")).isEmpty();
}

// The colours of an image, row by row, with alpha dropped.
inline std::vector<QRgb> pixelsOf(const QImage& image) {
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            out.push_back(image.pixel(x, y) | 0xFF000000u);
    return out;
}

}  // namespace decoders_test
