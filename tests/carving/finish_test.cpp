// Photo finishing: the true length and type of recovered camera raw and TIFF copies, on files
// built here byte by byte and on real TIFF files made by ImageMagick and changed by exiftool.

#include "carving/imagedet.h"

#include "platform/desktop/Prompt.h"
#include "support/BuildFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One mebibyte, used for copies sized around the detector's photo size cap.
constexpr std::int64_t kMiB = 1024 * 1024;

// A file image with values written in one byte order; it grows as needed.
class Image {
public:
    // bytes_ starts as size bytes of fill, and le_ fixes the byte order of every u16 and u32
    // written.
    explicit Image(bool littleEndian, std::size_t size = 0, std::uint8_t fill = 0x11)
        : le_(littleEndian), bytes_(size, fill) {}

    Image& u16(std::size_t at, std::uint16_t v) { return put(at, v, 2); }
    Image& u32(std::size_t at, std::uint32_t v) { return put(at, v, 4); }
    // Copies the characters without a terminator.
    Image& text(std::size_t at, std::string_view s) {
        grow(at + s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            bytes_[at + i] = static_cast<std::uint8_t>(s[i]);
        return *this;
    }
    Image& raw(std::size_t at, std::initializer_list<std::uint8_t> b) {
        grow(at + b.size());
        std::copy(b.begin(), b.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
        return *this;
    }
    // Fills [from, to), growing the image to `to` first.
    Image& fill(std::size_t from, std::size_t to, std::uint8_t value) {
        grow(to);
        std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(from),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(to), value);
        return *this;
    }

    // A TIFF header naming the first directory.
    Image& tiffHeader(std::uint32_t firstIfd) {
        // II marks little-endian and MM big-endian. Then come 42 and, at 4, the offset of the
        // first directory, both in the image's order.
        text(0, le_ ? "II" : "MM");
        u16(2, 42);
        return u32(4, firstIfd);
    }
    // Twelve bytes in the file: tag, type, count, then the value itself or the offset of the
    // values.
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t value;  // a 16-bit value held inline goes through inlineShort
    };
    // A directory at `at`; the offset of the next one (0 ends the chain) follows the entries.
    Image& ifd(std::size_t at, const std::vector<Entry>& entries, std::uint32_t next = 0) {
        // A directory takes 2 + 12 × entries + 4 bytes: four entries at 1008 end at 1062.
        u16(at, static_cast<std::uint16_t>(entries.size()));
        std::size_t p = at + 2;
        for (const Entry& e : entries) {
            u16(p, e.tag).u16(p + 2, e.type).u32(p + 4, e.count).u32(p + 8, e.value);
            p += 12;
        }
        return u32(p, next);
    }
    // Packs two 16-bit values so that writing the result with u32 puts first in the entry's first
    // two bytes. Little-endian needs first in the low half, big-endian in the high half.
    std::uint32_t inlineShort(std::uint16_t first, std::uint16_t second = 0) const {
        return le_ ? (std::uint32_t{second} << 16) | first : (std::uint32_t{first} << 16) | second;
    }

    const Bytes& bytes() const { return bytes_; }

private:
    // New bytes are always 0x11, whatever fill the constructor got.
    void grow(std::size_t size) {
        if (bytes_.size() < size)
            bytes_.resize(size, 0x11);
    }
    // Byte i takes the bits of byte i when little-endian, or of byte width-1-i when big-endian, so
    // u16 0x1234 gives 34 12 or 12 34.
    Image& put(std::size_t at, std::uint32_t v, std::size_t width) {
        grow(at + width);
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = le_ ? i : width - 1 - i;
            bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * shift));
        }
        return *this;
    }

    bool le_;
    Bytes bytes_;
};

// TIFF field type codes as they appear in an entry's type field.
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kByte = 1;
constexpr std::uint16_t kRational = 5;
constexpr std::uint16_t kUndefined = 7;

// The copy's size on disk after finishing, and the extension the detector proposes, which is empty
// when it names no type.
struct Outcome {
    std::int64_t length = 0;
    QString extension;
};

struct FinishCase {
    const char* label;
    const char* extension;  // of the copy, with point
    std::function<Bytes()> build;
    std::int64_t fileLength;  // the copy's length; beyond the built bytes it is left sparse
    std::int64_t expectedLength;
    const char* expectedExtension;
};

// Lets gtest print a case by its label.
std::ostream& operator<<(std::ostream& os, const FinishCase& c) {
    return os << c.label;
}

class Finishing : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    // Writes bytes, then, for a length that is not negative, resizes the file to it, so the part
    // past the bytes reads as zeros.
    QString write(const QString& name, const Bytes& bytes, std::int64_t length = -1) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        if (length >= 0) {
            EXPECT_TRUE(f.resize(length));
        }
        return path;
    }

    // Runs one detector over path. The cap is set only when positive, so 0 keeps the detector's
    // own default. finishFile may shorten the file in place, and the length is read from disk
    // afterwards.
    static Outcome finish(const QString& path, std::int64_t photoSizeCap = 0,
                          const ImageDetectionRules& rules = {}) {
        TImageDetection detector({}, rules);
        if (photoSizeCap > 0)
            detector.setPhotoSizeCap(photoSizeCap);
        detector.finishFile(path);
        return {QFileInfo(path).size(), detector.newExtension()};
    }

    QTemporaryDir dir_;
};

// TIFF walks.

std::vector<FinishCase> tiffCases() {
    using E = Image::Entry;
    std::vector<FinishCase> c;
    // The 1000-byte strip at 8 ends at 1008, where the four-entry directory starts and runs to
    // 1062. Entry 282's rational is 8 bytes at 1062, so the copy ends at 1070.
    c.push_back({"directory after its strip keeps the directory and its values", ".TIF",
                 [] {
                     Image t(true, 5000, 0xEE);
                     t.tiffHeader(1008).fill(8, 1008, 0x22);
                     t.ifd(1008, {{256, kShort, 1, 64},
                                  {273, kLong, 1, 8},
                                  {279, kLong, 1, 1000},
                                  {282, kRational, 1, 1062}});
                     return t.u32(1062, 72).u32(1066, 1).bytes();
                 },
                 5000, 1070, ""});
    // Entries 273 and 279 give the strip's offset 100 and length 2000, so the copy ends at 2100,
    // well past the directory's end at 38.
    c.push_back({"directory before its strip ends with the strip", ".TIF",
                 [] {
                     return Image(true, 4000, 0xEE)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 1, 100}, {279, kLong, 1, 2000}})
                         .bytes();
                 },
                 4000, 2100, ""});
    // Offsets 1000, 3000 and 2000 lie at 200, with lengths 100, 50 and 900 at 212. The largest
    // offset, 3000, with its length 50 gives 3050.
    c.push_back({"the strip with the largest offset decides, not the largest end", ".TIF",
                 [] {
                     return Image(true, 6000, 0xEE)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 3, 200}, {279, kLong, 3, 212}})
                         .u32(200, 1000)
                         .u32(204, 3000)
                         .u32(208, 2000)
                         .u32(212, 100)
                         .u32(216, 50)
                         .u32(220, 900)
                         .bytes();
                 },
                 6000, 3050, ""});
    // Offsets 500 and 700 and lengths 300 and 40 fit inline as 16-bit pairs, and 700 + 40 = 740.
    c.push_back({"big-endian strips held inline as 16-bit values", ".TIF",
                 [] {
                     Image t(false, 3000, 0xEE);
                     return t.tiffHeader(8)
                         .ifd(8, {{273, kShort, 2, t.inlineShort(500, 700)},
                                  {279, kShort, 2, t.inlineShort(300, 40)}})
                         .bytes();
                 },
                 3000, 740, ""});
    // 2000 + 5000 = 7000 lies past the 3000-byte copy, so no end is taken.
    c.push_back({"strip beyond the copy leaves it as it is", ".TIF",
                 [] {
                     return Image(true, 3000)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 1, 2000}, {279, kLong, 1, 5000}})
                         .bytes();
                 },
                 3000, 3000, ""});
    // 52 MiB + 1 MiB = 53 MiB lies past the default cap, so the 60 MiB copy stays. The next case
    // ends at 10 MiB and is cut there.
    c.push_back({"strip beyond the photo size cap leaves a long copy as it is", ".TIF",
                 [] {
                     return Image(true, 100)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 1, 52 * kMiB}, {279, kLong, 1, kMiB}})
                         .bytes();
                 },
                 60 * kMiB, 60 * kMiB, ""});
    c.push_back({"a long copy is cut to a true length within the cap", ".TIF",
                 [] {
                     return Image(true, 100)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 1, 9 * kMiB}, {279, kLong, 1, kMiB}})
                         .bytes();
                 },
                 60 * kMiB, 10 * kMiB, ""});
    // 301 entries exceed the default entry limit. Without that limit, RulesChangeTheTiffWalk gets
    // 3626, the directory's own end.
    c.push_back({"a directory of 301 entries stops the walk", ".TIF",
                 [] {
                     std::vector<E> entries(301, E{273, kLong, 1, 10});
                     entries[1] = {279, kLong, 1, 10};
                     return Image(true, 8000).tiffHeader(8).ifd(8, entries).bytes();
                 },
                 8000, 8000, ""});
    // Five directories 100 bytes apart carry strips at 1000 to 1300 in the first four and 4000 in
    // the fifth. Reading four gives 1300 + 10 = 1310.
    c.push_back({"only four directories of a chain are read", ".TIF",
                 [] {
                     Image t(true, 6000);
                     t.tiffHeader(8);
                     for (std::uint32_t i = 0; i < 5; ++i) {
                         const std::uint32_t strip = i < 4 ? 1000 + 100 * i : 4000;
                         t.ifd(8 + 100 * i, {{273, kLong, 1, strip}, {279, kLong, 1, 10}},
                               i < 4 ? 8 + 100 * (i + 1) : 0);
                     }
                     return t.bytes();
                 },
                 6000, 1310, ""});
    c.push_back(
        {"a sub-directory outside the copy leaves it as it is", ".TIF",
         [] {
             // The thumbnail directory that follows would otherwise cut the main image.
             return Image(true, 8000)
                 .tiffHeader(8)
                 .ifd(8, {{273, kLong, 1, 1000}, {279, kLong, 1, 3000}, {34665, kLong, 1, 900000}},
                      200)
                 .ifd(200, {{273, kLong, 1, 500}, {279, kLong, 1, 100}})
                 .bytes();
         },
         8000, 8000, ""});
    // Four LONG offsets do not fit inline, so they are stored at 700000, beyond the 8000-byte
    // copy.
    c.push_back({"a value outside the copy leaves it as it is", ".TIF",
                 [] {
                     return Image(true, 8000)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 4, 700000}, {279, kLong, 1, 3000}})
                         .bytes();
                 },
                 8000, 8000, ""});
    // The strip ends at 150, and the 200 XMP bytes at 300 end at 500. With the XMP rule the result
    // is 855; without it, 500.
    c.push_back({"XMP packet at the top level", ".TIF",
                 [] {
                     return Image(true, 3000)
                         .tiffHeader(8)
                         .ifd(8,
                              {{273, kLong, 1, 100}, {279, kLong, 1, 50}, {700, kByte, 200, 300}})
                         .bytes();
                 },
                 3000, 855, ""});
    // Type 13 counts one byte a value, so 100 values at 2000 end at 2100.
    c.push_back({"values of the IFD type count one byte each", ".TIF",
                 [] {
                     return Image(true, 3000)
                         .tiffHeader(8)
                         .ifd(8,
                              {{273, kLong, 1, 100}, {279, kLong, 1, 50}, {34853, 13, 100, 2000}})
                         .bytes();
                 },
                 3000, 2100, ""});
    // The EXIF directory at 100 names a 100-byte maker note at 200, laid out as a directory whose
    // entry 129 points at 400, where FF D8 FF DB starts. The end is taken after the 00 that
    // follows FF D9 at 420, which gives 423.
    c.push_back({"JPEG of a maker note ends at FF D9 00 inside a block", ".TIF",
                 [] {
                     return Image(true, 2000)
                         .tiffHeader(8)
                         .ifd(8, {{34665, kLong, 1, 100}})
                         .ifd(100, {{37500, kUndefined, 100, 200}})
                         .ifd(200, {{129, kLong, 1, 400}})
                         .raw(400, {0xFF, 0xD8, 0xFF, 0xDB})
                         .raw(420, {0xFF, 0xD9, 0x00})
                         .bytes();
                 },
                 2000, 423, ""});
    // The same chain, big-endian, with FF D9 at 446: the copy ends right after it, at 448.
    c.push_back({"JPEG of a maker note ends at FF D9 closing a block", ".TIF",
                 [] {
                     return Image(false, 2000)
                         .tiffHeader(8)
                         .ifd(8, {{34665, kLong, 1, 100}})
                         .ifd(100, {{37500, kUndefined, 100, 200}})
                         .ifd(200, {{129, kLong, 1, 400}})
                         .raw(400, {0xFF, 0xD8, 0xFF, 0xDB})
                         .raw(446, {0xFF, 0xD9})
                         .bytes();
                 },
                 2000, 448, ""});
    // Without strip entries no end is found.
    c.push_back({"no strips: length kept", ".TIF",
                 [] {
                     return Image(true, 500).tiffHeader(8).ifd(8, {{256, kShort, 1, 9}}).bytes();
                 },
                 500, 500, ""});
    // Bytes 2 and 3 hold + and 0x11, not 42.
    c.push_back({"not a TIFF", ".TIF", [] { return Image(true, 500).text(0, "II+").bytes(); }, 500,
                 500, ""});
    // Only the upper-case .TIF extension is finished, even with tag 50706 present.
    c.push_back({"lower-case extension is not finished", ".tif",
                 [] {
                     return Image(true, 4000)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 1, 100}, {279, kLong, 1, 200}, {50706, kByte, 4, 1}})
                         .bytes();
                 },
                 4000, 4000, ""});
    // The next directory and the EXIF entry both point back to 8. The walk still ends, at 100 +
    // 200 = 300.
    c.push_back({"a loop of directories ends", ".TIF",
                 [] {
                     return Image(true, 4000)
                         .tiffHeader(8)
                         .ifd(8, {{273, kLong, 1, 100}, {279, kLong, 1, 200}, {34665, kLong, 1, 8}},
                              8)
                         .bytes();
                 },
                 4000, 300, ""});
    return c;
}

// Camera raw files with their own end markers.

Image ciff(bool le) {
    // A 1062-byte copy whose last four bytes, 1058 to 1062, point back to the directory relative
    // to the heap start 26.
    Image f(le, 1062, 0x33);
    f.text(0, le ? "II" : "MM").u32(2, 26).text(6, "HEAPCCDR");
    f.u16(1026, 3).u32(1058, 1000);  // directory at 26 + 1000: 3 entries of 10 bytes
    return f;
}

Image x3f() {
    Image f(true, 2040, 0x33);
    // The last four bytes, at 2036, hold 2000, the offset of the SECd directory with 2 entries.
    f.text(0, "FOVb").text(2000, "SECd").u32(2004, 0x00020000).u32(2008, 2);
    return f.u32(2036, 2000);  // 2000 + 12 + 2 x 12 = 2036
}

Image raf(std::uint32_t offset, std::uint32_t length) {
    Image f(false, 200, 0x33);
    // Big-endian. The u32s at 100 and 104 give the last block's offset and length, so raf(5000,
    // 1000) ends at 6000.
    return f.text(0, "FUJIFILMCCD-RAW 0201FF383501").u32(100, offset).u32(104, length);
}

Bytes withTail(Image image, std::size_t tail) {
    // Appends tail bytes of 0xEE as foreign data behind a complete image.
    Bytes b = image.bytes();
    b.resize(b.size() + tail, 0xEE);
    return b;
}

std::vector<FinishCase> rawCases() {
    std::vector<FinishCase> c;
    // 6062 = 1062 + 5000 foreign bytes, and the search finds the true end at 1062.
    c.push_back({"CRW with foreign bytes is cut", ".CRW", [] { return withTail(ciff(true), 5000); },
                 6062, 1062, ""});
    c.push_back({"big-endian CRW with foreign bytes is cut", ".CRW",
                 [] { return withTail(ciff(false), 5000); }, 6062, 1062, ""});
    c.push_back({"CRW of its true length keeps it", ".CRW", [] { return ciff(true).bytes(); }, 1062,
                 1062, ""});
    // HEAPXXXX fails the heap signature, so the length stays.
    c.push_back({"CRW without a heap signature", ".CRW",
                 [] { return withTail(ciff(true).text(6, "HEAPXXXX"), 100); }, 1162, 1162, ""});
    // Behind the 2040 bytes lie 1 MiB of 0xEE; walking back finds the offset at 2036 and cuts to
    // 2040.
    c.push_back({"X3F with 1 MB of foreign bytes is cut back", ".X3F",
                 [] { return withTail(x3f(), 1 << 20); }, 2040 + (1 << 20), 2040, ""});
    c.push_back(
        {"X3F of its true length keeps it", ".X3F", [] { return x3f().bytes(); }, 2040, 2040, ""});
    c.push_back({"X3F whose directory is damaged", ".X3F",
                 [] { return withTail(x3f().text(2000, "SECx"), 300); }, 2340, 2340, ""});
    // 5000 + 1000 = 6000 lies within the 10000-byte copy, which is cut there. In the next case
    // 6000 exceeds 3000 and nothing changes.
    c.push_back({"RAF longer than its last block is cut", ".RAF",
                 [] { return withTail(raf(5000, 1000), 9800); }, 10000, 6000, ""});
    c.push_back({"RAF shorter than its last block keeps its length", ".RAF",
                 [] { return withTail(raf(5000, 1000), 2800); }, 3000, 3000, ""});
    // Offset 0 and length 0 give no usable end.
    c.push_back({"RAF with a zeroed header keeps its length", ".RAF",
                 [] { return withTail(raf(0, 0), 800); }, 1000, 1000, ""});
    c.push_back({"RAF shorter than its header", ".RAF",
                 [] {
                     Bytes b = raf(5000, 1000).bytes();
                     // 102 bytes end inside the offset field at 100.
                     b.resize(102);
                     return b;
                 },
                 102, 102, ""});
    // .JPG is not a finished extension, even with X3F content.
    c.push_back({"other extensions are left alone", ".JPG", [] { return withTail(x3f(), 100); },
                 2140, 2140, ""});
    return c;
}

// The type decision over the tags collected in every directory.
std::vector<FinishCase> typeCases() {
    using E = Image::Entry;
    struct T {
        const char* label;
        std::vector<std::uint16_t> top;
        std::vector<std::uint16_t> exif;
        const char* ext;
    };
    // Every case has a strip of 900 + 100 = 1000, so each copy is cut to 1000 and only the
    // extension differs. Tags are collected over the top directory and the EXIF directory at 600.
    // As the rows show, 50706 alone decides .DNG; 50648 with 50656 and no EXIF source tags gives
    // .CR2; two EXIF source tags with none of 50648, 50649 or 50656 give .NEF.
    const std::vector<T> table = {
        {"Canon tags without EXIF source tags: CR2", {50648, 50656}, {}, ".CR2"},
        {"all Canon tags: CR2", {50648, 50649, 50656}, {}, ".CR2"},
        {"one Canon tag only: no type", {50648}, {}, ""},
        {"plain TIFF: no type", {}, {}, ""},
        {"two EXIF source tags, no Canon tags: NEF", {}, {41728, 41729}, ".NEF"},
        {"all EXIF source tags: NEF", {41728}, {41729, 41730}, ".NEF"},
        {"one EXIF source tag: no type", {}, {41728}, ""},
        {"EXIF source tags with a Canon tag: no type", {50649}, {41728, 41729, 41730}, ""},
        {"DNG version tag wins over Canon tags", {50648, 50656, 50706}, {}, ".DNG"},
        {"DNG version tag wins over EXIF source tags", {50706}, {41728, 41729}, ".DNG"},
    };
    std::vector<FinishCase> c;
    for (const T& t : table) {
        c.push_back({t.label, ".TIF",
                     [t] {
                         std::vector<E> top = {{273, kLong, 1, 900}, {279, kLong, 1, 100}};
                         for (const auto tag : t.top)
                             top.push_back({tag, kByte, 1, 1});
                         top.push_back({34665, kLong, 1, 600});
                         std::vector<E> exif;
                         for (const auto tag : t.exif)
                             exif.push_back({tag, kByte, 1, 1});
                         return Image(true, 1500).tiffHeader(8).ifd(8, top).ifd(600, exif).bytes();
                     },
                     1500, 1000, t.ext});
    }
    return c;
}

class FinishTable : public Finishing, public ::testing::WithParamInterface<FinishCase> {};

TEST_P(FinishTable, CutsToTheTrueLengthAndNamesTheType) {
    const FinishCase& c = GetParam();
    const Bytes bytes = c.build();
    const QString path =
        write(QStringLiteral("Raw00001") + QString::fromLatin1(c.extension), bytes, c.fileLength);
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // Keeps the first expectedLength bytes, at most 1 MiB, to show that finishing only shortens
    // the copy and never rewrites what stays.
    const QByteArray head = before.read(std::min<qint64>(c.expectedLength, 1 << 20));
    before.close();

    const Outcome out = finish(path);
    EXPECT_EQ(out.length, c.expectedLength);
    EXPECT_EQ(out.extension, QString::fromLatin1(c.expectedExtension));

    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.read(head.size()), head) << "the bytes that stay are unchanged";
}

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// of the label becomes an underscore.
std::string caseName(const ::testing::TestParamInfo<FinishCase>& info) {
    std::string name;
    for (const char ch : std::string(info.param.label))
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Tiff, FinishTable, ::testing::ValuesIn(tiffCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Raw, FinishTable, ::testing::ValuesIn(rawCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Type, FinishTable, ::testing::ValuesIn(typeCases()), caseName);

// The end searches of CRW and X3F copies walk back from the end of the copy, but never from
// beyond the longest copy a photo scan makes: an end structure there is foreign bytes, and
// stopping at it would hide the true end.
TEST_F(Finishing, RawEndSearchesBeginAtThePhotoCap) {
    // Foreign bytes that look like the end of a CIFF heap (heap start 26): the directory at 3008
    // holds 99 entries and ends at 4000, where the offset field 3008 - 26 points back to it.
    Image crw = ciff(true);
    // The offset field at 4000 makes a false end at 4004. Caps from 4004 up meet it; lower caps
    // walk back to 1062.
    crw.fill(1062, 6000, 0xEE).u16(3008, 99).u32(4000, 3008 - 26);
    // Foreign bytes that look like the end of an X3F file: a directory section at 3000 with one
    // entry, ending at 3024, where its offset stands.
    Image x3 = x3f();
    // The offset field at 3024 makes a false end at 3028, so cap 3027 misses it and cap 3028 meets
    // it.
    x3.fill(2040, 6000, 0xEE).text(3000, "SECd").u32(3004, 0x00020000).u32(3008, 1).u32(3024, 3000);
    struct Case {
        const char* label;
        const char* extension;
        // Refers to crw's and x3's bytes, which outlive the loop.
        const Bytes& bytes;
        std::int64_t cap;
        std::int64_t expectedLength;
    };
    // With a cap below the true end (1061 or 2039), no end is found at all and the 6000-byte copy
    // stays.
    const Case cases[] = {
        {"CRW: a false end beyond the cap hides nothing", ".CRW", crw.bytes(), 3900, 1062},
        {"CRW: a cap right below the false end", ".CRW", crw.bytes(), 4003, 1062},
        {"CRW: the false end within the cap wins, as the walk meets it first", ".CRW", crw.bytes(),
         4004, 4004},
        {"CRW: a cap below the true end leaves the copy", ".CRW", crw.bytes(), 1061, 6000},
        {"X3F: a false end beyond the cap hides nothing", ".X3F", x3.bytes(), 3027, 2040},
        {"X3F: the false end within the cap wins", ".X3F", x3.bytes(), 3028, 3028},
        {"X3F: a cap below the true end leaves the copy", ".X3F", x3.bytes(), 2039, 6000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path =
            write(QStringLiteral("Raw00001") + QString::fromLatin1(c.extension), c.bytes);
        EXPECT_EQ(finish(path, c.cap).length, c.expectedLength);
    }
}

// Another program's rules change what a TIFF walk finds; the defaults are the recovery program's.
TEST_F(Finishing, RulesChangeTheTiffWalk) {
    using E = Image::Entry;
    using Walk = ImageDetectionRules::TiffWalk;
    // The five-directory chain of the Tiff table gives 1310 with four directories read and 4010
    // with five.
    Image chain(true, 6000);
    chain.tiffHeader(8);
    for (std::uint32_t i = 0; i < 5; ++i)
        chain.ifd(8 + 100 * i,
                  {{273, kLong, 1, i < 4 ? 1000 + 100 * i : 4000}, {279, kLong, 1, 10}},
                  i < 4 ? 8 + 100 * (i + 1) : 0);
    std::vector<E> many(301, E{273, kLong, 1, 10});
    many[1] = {279, kLong, 1, 10};
    Image strips(true, 6000);
    // There are 101 strips: offsets 200 to 299 and then 5000, stored at 100, each 10 long, with
    // the lengths at 600. The default result 1004 is where the 101 lengths at 600 end, since 600 +
    // 4 × 101 = 1004. Walking every value reaches 5000 + 10 = 5010.
    strips.tiffHeader(8).ifd(8, {{273, kLong, 101, 100}, {279, kLong, 101, 600}});
    for (std::uint32_t k = 0; k < 101; ++k)
        strips.u32(100 + 4 * k, k < 100 ? 200 + k : 5000).u32(600 + 4 * k, 10);
    struct Case {
        const char* label;
        std::function<void(Walk&)> change;
        Bytes bytes;
        std::int64_t withDefaults;
        std::int64_t withRules;
    };
    // In the first case the EXIF directory at 200 holds a strip ending at 1000 + 500 = 1500. With
    // maxLevel 1 only the top strip, 100 + 50 = 150, counts.
    const Case cases[] = {
        {"no level below the first", [](Walk& w) { w.maxLevel = 1; },
         Image(true, 3000)
             .tiffHeader(8)
             .ifd(8, {{273, kLong, 1, 100}, {279, kLong, 1, 50}, {34665, kLong, 1, 200}})
             .ifd(200, {{273, kLong, 1, 1000}, {279, kLong, 1, 500}})
             .bytes(),
         1500, 150},
        {"a fifth directory of a chain", [](Walk& w) { w.maxChain = 5; }, chain.bytes(), 1310,
         4010},
        {"no limit on the entries of a directory", [](Walk& w) { w.maxEntries = 0; },
         Image(true, 8000).tiffHeader(8).ifd(8, many).bytes(), 8000, 8 + 2 + 301 * 12 + 4},
        {"every strip value", [](Walk& w) { w.maxStripValues = 0; }, strips.bytes(), 1004, 5010},
        {"no XMP rule", [](Walk& w) { w.xmpEnd = false; },
         Image(true, 3000)
             .tiffHeader(8)
             .ifd(8, {{273, kLong, 1, 100}, {279, kLong, 1, 50}, {700, kByte, 200, 300}})
             .bytes(),
         855, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ImageDetectionRules rules;
        c.change(rules.tiffWalk);
        // Two names, since the first finish may cut Raw00001 and the second must start from the
        // full bytes.
        EXPECT_EQ(finish(write(QStringLiteral("Raw00001.TIF"), c.bytes)).length, c.withDefaults);
        EXPECT_EQ(finish(write(QStringLiteral("Raw00002.TIF"), c.bytes), 0, rules).length,
                  c.withRules);
    }
}

// A strip entry claiming 0xFFFFFFFF values of a one-byte type, in a 62-byte copy, with no limit
// on the strip values walked: the walk ends at what the copy can hold (before, four thousand
// million values of nothing were walked one by one), with the result of one value.
TEST_F(Finishing, AStripCountBeyondTheCopyEndsTheWalkThere) {
    ImageDetectionRules rules;
    // 0 lifts the limit on strip values, so only the copy's size can end the walk.
    rules.tiffWalk.maxStripValues = 0;
    for (const std::uint16_t type : {kByte, kUndefined, std::uint16_t{0}}) {
        SCOPED_TRACE(type);
        // Builds a 62-byte copy with a strip entry of the given type and count at offset 0, and a
        // LONG length of 40.
        const auto copy = [type](std::uint32_t count) {
            return Image(true, 62, 0x00)
                .tiffHeader(8)
                .ifd(8, {{273, type, count, 0}, {279, kLong, 1, 40}})
                .bytes();
        };
        const Outcome hostile =
            finish(write(QStringLiteral("Hostile.TIF"), copy(0xFFFFFFFF)), 0, rules);
        const Outcome one = finish(write(QStringLiteral("One.TIF"), copy(1)), 0, rules);
        // The huge count must give the same length and type as a count of 1.
        EXPECT_EQ(hostile.length, one.length);
        EXPECT_EQ(hostile.extension, one.extension);
    }
}

// The open error goes through the translation the program hands in.
TEST_F(Finishing, OpenErrorIsShownInTheProgramsLanguage) {
    std::vector<QString> shown;
    const platform::ScopedPromptHandler handler([&](const platform::PromptRequest& r) {
        shown.push_back(r.text);
        return platform::PromptResult::Ok;
    });
    // The translation wraps each English text in angle brackets, so the shown text proves it went
    // through.
    TImageDetection detector(
        [](const QString& english) { return QStringLiteral("<") + english + QStringLiteral(">"); });
    detector.finishFile(dir_.filePath(QStringLiteral("gone.RAF")));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("<Error opening RAF-file ") +
                            dir_.filePath(QStringLiteral("gone.RAF")) + QStringLiteral(">"));
}

TEST_F(Finishing, CopyThatCannotBeOpenedShowsAnErrorAndStaysAway) {
    std::vector<QString> shown;
    const platform::ScopedPromptHandler handler([&](const platform::PromptRequest& r) {
        shown.push_back(r.text);
        EXPECT_EQ(r.icon, platform::PromptIcon::Error);
        return platform::PromptResult::Ok;
    });
    // Each finished extension tries to open the missing copy; none creates it or names a type.
    for (const char* ext : {".CRW", ".X3F", ".TIF", ".RAF"}) {
        const QString path = dir_.filePath(QStringLiteral("gone") + QString::fromLatin1(ext));
        const Outcome out = finish(path);
        EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is created";
        EXPECT_TRUE(out.extension.isEmpty());
    }
    const QString gone = dir_.filePath(QStringLiteral("gone"));
    // Each message keeps its format's spelling: crw and x3f in lower case, TIFF and RAF in upper
    // case.
    EXPECT_EQ(shown, (std::vector<QString>{
                         QStringLiteral("Error opening crw-file ") + gone + QStringLiteral(".CRW"),
                         QStringLiteral("Error opening x3f-file ") + gone + QStringLiteral(".X3F"),
                         QStringLiteral("Error opening TIFF-file ") + gone + QStringLiteral(".TIF"),
                         QStringLiteral("Error opening RAF-file ") + gone + QStringLiteral(".RAF"),
                     }));
}

// Real files: a TIFF written by ImageMagick (image data first, directory at the end) and the same
// picture after exiftool marked it as a DNG, each carved with foreign bytes behind it.
class RealTiff : public Finishing {
protected:
    // Appends foreign bytes to a copy of file under the name copyName; the original length.
    std::int64_t carve(const QString& file, const QString& copyName) {
        // Appends 70000 bytes of (i * 131) ^ (i >> 7), cut to a char, so the tail is no run of one
        // value. It returns the length before them.
        QFile in(file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray data = in.readAll();
        const auto length = static_cast<std::int64_t>(data.size());
        for (int i = 0; i < 70000; ++i)
            data.append(static_cast<char>((i * 131) ^ (i >> 7)));
        QFile out(dir_.filePath(copyName));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return length;
    }
};

TEST_F(RealTiff, ImageMagickTiffIsCutBackToItself) {
    for (const char* endian : {"LSB", "MSB"}) {
        SCOPED_TRACE(endian);
        // Makes a 97 × 61 gradient TIFF with 7 rows per strip in the byte order named. The test is
        // skipped when the convert tool is missing.
        const testsupport::BuiltFixture made = testsupport::toolFixture(
            QStringLiteral("finish-im-%1").arg(endian),
            {{"convert", "-size", "97x61", "gradient:red-blue", "-define", "tiff:rows-per-strip=7",
              "-endian", QString::fromLatin1(endian), "{dir}/im.tif"}});
        if (made.missing)
            GTEST_SKIP() << made.error.toStdString();
        ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
        const std::int64_t length = carve(made.file("im.tif"), QStringLiteral("Raw00002.TIF"));
        const Outcome out = finish(dir_.filePath(QStringLiteral("Raw00002.TIF")));
        // The copy must be cut back exactly to the tool's own length, with no raw type named.
        EXPECT_EQ(out.length, length);
        EXPECT_EQ(out.extension, QString());
    }
}

TEST_F(RealTiff, ExiftoolDngVersionMakesADng) {
    // exiftool adds the DNG version tag, so the copy is named .DNG as well as cut back.
    const testsupport::BuiltFixture made = testsupport::toolFixture(
        QStringLiteral("finish-dng"),
        {{"convert", "-size", "80x40", "gradient:", "{dir}/dng.tif"},
         {"exiftool", "-q", "-overwrite_original", "-DNGVersion=1.4.0.0", "{dir}/dng.tif"}});
    if (made.missing)
        GTEST_SKIP() << made.error.toStdString();
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    const std::int64_t length = carve(made.file("dng.tif"), QStringLiteral("Raw00003.TIF"));
    const Outcome out = finish(dir_.filePath(QStringLiteral("Raw00003.TIF")));
    EXPECT_EQ(out.extension, QStringLiteral(".DNG"));
    EXPECT_EQ(out.length, length);
}

}  // namespace
