// The TIFF reader: every image kind from files built byte by byte and by ImageMagick, every
// message, and damaged files that must end in a message or no picture.

#include "pictures/ReadTiff.h"
#include "pictures/ReadTiffTags.h"
#include "support/DecoderTestSupport.h"

#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

using namespace decoders_test;

namespace {

// Wraps the bytes in a read-only QBuffer and seeks to start before calling ReadTiff. A case can
// then put other bytes ahead of the TIFF, and its expected pixels show that offsets inside the
// file count from where the stream starts.
TTiffPicture decode(const QByteArray& bytes, qint64 start = 0) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(start);
    return ReadTiff(buffer);
}

// Each value keeps only its low byte through the char cast, so values are meant to lie in 0 to
// 255; the list order is the byte order.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

QRgb grey(int v) {
    return qRgb(v, v, v);
}
const QRgb kBlack = grey(0);
const QRgb kWhite = grey(255);

// Builds a ColorMap (tag 320) of 3 × entries SHORT values: all reds, then all greens, then all
// blues. Each 8-bit channel goes in the high byte and the low byte is filled with 0x5A, so a
// reader that took the low byte would see the same wrong value everywhere. For example, red 16 is
// stored as 0x105A.
TiffField colorMap(int entries, const std::function<QRgb(int)>& colour) {
    TiffField f{320, kShort, {}};
    for (int channel = 0; channel < 3; ++channel)
        for (int i = 0; i < entries; ++i) {
            const QRgb c = colour(i);
            const int v = channel == 0 ? qRed(c) : channel == 1 ? qGreen(c) : qBlue(c);
            f.values.push_back(static_cast<std::uint32_t>(v << 8 | 0x5A));  // low byte dropped
        }
    return f;
}

// 10 x 2 bilevel pixels: bits 0, 2 and 9 of the first row set.
const QByteArray kBilevelRows = bytesOf({0xA0, 0x40, 0x00, 0x00});
// Each 10-pixel row takes two bytes, most significant bit first. 0xA0 is 1010 0000, which sets
// pixels 0 and 2, and 0x40 sets the second bit of the second byte, pixel 8 + 1 = 9. The second row
// is all zero bytes.
std::vector<QRgb> bilevelPixels(QRgb set, QRgb clear) {
    std::vector<QRgb> p(20, clear);
    p[0] = p[2] = p[9] = set;
    return p;
}

// A 3 × 2 image with photometric 2 (RGB) and three 8-bit samples, stored as two strips of one row
// each. Rows per strip (tag 278) is set to 1 so that the reader must find the second row in the
// second strip.
TiffDir rgbDir() {
    TiffDir d = tiffDir(3, 2, 2, {8, 8, 8}, {});
    d.strips = {bytesOf({255, 0, 0, 0, 255, 0, 0, 0, 255}),
                bytesOf({10, 20, 30, 40, 50, 60, 70, 80, 90})};
    setField(d, {278, kShort, {1}});
    return d;
}
// Three bytes per pixel in the order the strips hold them: the first strip gives pure red, green
// and blue, and the second gives the three mixed colours.
const std::vector<QRgb> kRgbPixels = {qRgb(255, 0, 0),  qRgb(0, 255, 0),  qRgb(0, 0, 255),
                                      qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90)};

// A 3 × 2 image of one 8-bit sample per pixel with the given photometric value; its three-byte
// rows are not padded. With photometric 0 (WhiteIsZero) each byte v becomes 255 − v, so 100 is
// expected as 155 and 10 as 245.
TiffDir grey8Dir(int photometric) {
    return tiffDir(3, 2, static_cast<std::uint32_t>(photometric), {8},
                   bytesOf({0, 100, 255, 10, 20, 30}));
}

// A strip table of two SHORT values, which fit inside their entries.
QByteArray inlineShortStrips() {
    // Two SHORT strip offsets and two byte counts of 3, one row per strip. The first build uses
    // placeholder offsets only to learn the file's size. The second build points the strips just
    // past that end, where the six pixel bytes are appended, and keeps the same tags, types and
    // counts so that the measured layout is expected to stay unchanged.
    TiffDir d = grey8Dir(1);
    d.strips.clear();
    setField(d, {278, kShort, {1}});
    setField(d, {273, kShort, {0, 0}});
    setField(d, {279, kShort, {3, 3}});
    const auto size = static_cast<std::uint32_t>(buildTiff({d}).bytes.size());
    setField(d, {273, kShort, {size, size + 3}});
    return buildTiff({d}).bytes + bytesOf({0, 100, 255, 10, 20, 30});
}

// One decoding case. file builds the bytes afresh for each run, start is the offset decode seeks
// to before reading, and pixels lists the expected colours row by row.
struct KindCase {
    const char* name;
    std::function<QByteArray()> file;
    int width, height;
    std::vector<QRgb> pixels;
    qint64 start = 0;
};
// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class TiffKinds : public testing::TestWithParam<KindCase> {};

TEST_P(TiffKinds, DecodeToTheExpectedPixels) {
    const KindCase& c = GetParam();
    // Records the messages shown during decoding; a good file must show none.
    PromptRecorder prompts;
    const TTiffPicture picture = decode(c.file(), c.start);
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(" | ").toStdString();
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_EQ(picture.image.width(), c.width);
    EXPECT_EQ(picture.image.height(), c.height);
    EXPECT_EQ(pixelsOf(picture.image), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(
    AllKinds, TiffKinds,
    testing::Values(
        KindCase{"BilevelWhiteIsZeroWithoutBitsPerSample",
                 [] { return buildTiff({tiffDir(10, 2, 0, {}, kBilevelRows)}).bytes; }, 10, 2,
                 bilevelPixels(kBlack, kWhite)},
        KindCase{"BilevelBlackIsZero",
                 [] { return buildTiff({tiffDir(10, 2, 1, {1}, kBilevelRows)}).bytes; }, 10, 2,
                 bilevelPixels(kWhite, kBlack)},
        KindCase{"Grey8BlackIsZeroWithUnalignedRows",
                 [] { return buildTiff({grey8Dir(1)}).bytes; },
                 3,
                 2,
                 {grey(0), grey(100), grey(255), grey(10), grey(20), grey(30)}},
        KindCase{"Grey8WhiteIsZero",
                 [] { return buildTiff({grey8Dir(0)}).bytes; },
                 3,
                 2,
                 {grey(255), grey(155), grey(0), grey(245), grey(235), grey(225)}},
        KindCase{
            "Grey4BlackIsZeroMaps15ToWhite",
            [] {
                // At four bits per pixel, a 3-pixel row takes 12 bits padded to two bytes. Levels
                // are scaled by 17 so that 15 maps to 255: the first row's nibbles F, 0, 8 give
                // 255, 0 and 136, and the second row's 1, 2, 3 give 17, 34 and 51.
                return buildTiff({tiffDir(3, 2, 1, {4}, bytesOf({0xF0, 0x80, 0x12, 0x30}))}).bytes;
            },
            3,
            2,
            {kWhite, kBlack, grey(136), grey(17), grey(34), grey(51)}},
        KindCase{"Grey4WhiteIsZero",
                 [] {
                     // WhiteIsZero inverts after the scaling, so nibbles F, 0, 8 give 255 − 255 =
                     // 0, 255 − 0 = 255 and 255 − 136 = 119.
                     return buildTiff({tiffDir(3, 1, 0, {4}, bytesOf({0xF0, 0x80}))}).bytes;
                 },
                 3,
                 1,
                 {kBlack, kWhite, grey(119)}},
        KindCase{"Palette8",
                 [] {
                     // Each byte indexes the 256-entry map directly, entry i being (i, 255 − i,
                     // 0x12), so index 255 gives (255, 0, 0x12).
                     TiffDir d = tiffDir(2, 2, 3, {8}, bytesOf({0, 1, 2, 255}));
                     d.fields.push_back(
                         colorMap(256, [](int i) { return qRgb(i, 255 - i, 0x12); }));
                     return buildTiff({d}).bytes;
                 },
                 2,
                 2,
                 {qRgb(0, 255, 0x12), qRgb(1, 254, 0x12), qRgb(2, 253, 0x12), qRgb(255, 0, 0x12)}},
        KindCase{"Palette4",
                 [] {
                     // The nibbles 1, F and 7 pick entries whose red is 16 × i, giving 16, 240 and
                     // 112; the last nibble of 0x70 is row padding.
                     TiffDir d = tiffDir(3, 1, 3, {4}, bytesOf({0x1F, 0x70}));
                     d.fields.push_back(colorMap(16, [](int i) { return qRgb(16 * i, 0, 200); }));
                     return buildTiff({d}).bytes;
                 },
                 3,
                 1,
                 {qRgb(16, 0, 200), qRgb(240, 0, 200), qRgb(112, 0, 200)}},
        KindCase{"Palette1",
                 [] {
                     // 0x81 is 1000 0001, so the first and last of the eight pixels take entry 1
                     // and the six between take entry 0.
                     TiffDir d = tiffDir(8, 1, 3, {1}, bytesOf({0x81}));
                     d.fields.push_back(
                         colorMap(2, [](int i) { return i ? qRgb(9, 8, 7) : qRgb(1, 2, 3); }));
                     return buildTiff({d}).bytes;
                 },
                 8,
                 1,
                 {qRgb(9, 8, 7), qRgb(1, 2, 3), qRgb(1, 2, 3), qRgb(1, 2, 3), qRgb(1, 2, 3),
                  qRgb(1, 2, 3), qRgb(1, 2, 3), qRgb(9, 8, 7)}},
        KindCase{"PaletteWithoutUsableColorMapIsGrey",
                 [] {
                     // With no usable map, the byte values 7 and 200 are used as grey levels as
                     // they stand.
                     TiffDir d = tiffDir(2, 1, 3, {8}, bytesOf({7, 200}));
                     d.fields.push_back({320, kShort, {1, 2}});  // fewer than one entry
                     return buildTiff({d}).bytes;
                 },
                 2,
                 1,
                 {grey(7), grey(200)}},
        KindCase{"RgbInTwoStrips", [] { return buildTiff({rgbDir()}).bytes; }, 3, 2, kRgbPixels},
        KindCase{"RgbOneBitsPerSampleValue",
                 [] {
                     // A single BitsPerSample value of 8 is read the same as 8, 8, 8.
                     TiffDir d = rgbDir();
                     setField(d, {258, kShort, {8}});
                     return buildTiff({d}).bytes;
                 },
                 3, 2, kRgbPixels},
        KindCase{"BigEndianGrey8",
                 [] { return buildTiff({grey8Dir(1)}, true).bytes; },
                 3,
                 2,
                 {grey(0), grey(100), grey(255), grey(10), grey(20), grey(30)}},
        KindCase{"BigEndianRgb", [] { return buildTiff({rgbDir()}, true).bytes; }, 3, 2,
                 kRgbPixels},
        KindCase{"InlineShortStripTable",
                 inlineShortStrips,
                 3,
                 2,
                 {grey(0), grey(100), grey(255), grey(10), grey(20), grey(30)}},
        KindCase{"ThumbnailDirectoryWins",
                 [] {
                     // Both directories decode cleanly. The picture that remains is the second
                     // one, the 1 × 1 grey 77, not the first one's 3 × 2.
                     return buildTiff({grey8Dir(1), tiffDir(1, 1, 1, {8}, bytesOf({77}))}).bytes;
                 },
                 1,
                 1,
                 {grey(77)}},
        KindCase{"StreamStartsMidBuffer",
                 [] { return QByteArray("JUNK!") + buildTiff({rgbDir()}).bytes; }, 3, 2, kRgbPixels,
                 5},
        KindCase{"ShortStripLeavesRowsBlack",
                 [] {
                     // The only strip holds the first row. With one row per strip, the other two
                     // rows have no data and are expected to be black.
                     TiffDir d = tiffDir(2, 3, 1, {8}, bytesOf({5, 6}));
                     setField(d, {278, kShort, {1}});
                     return buildTiff({d}).bytes;
                 },
                 2,
                 3,
                 {grey(5), grey(6), kBlack, kBlack, kBlack, kBlack}},
        KindCase{"RowsLongerThanThePixels",
                 [] {
                     // The strip holds 8 bytes for 2 rows of 2 pixels. The expected pixels show
                     // each row taken 4 bytes apart, with its two trailing 99s skipped.
                     TiffDir d = tiffDir(2, 2, 1, {8}, bytesOf({1, 2, 99, 99, 3, 4, 99, 99}));
                     return buildTiff({d}).bytes;
                 },
                 2,
                 2,
                 {grey(1), grey(2), grey(3), grey(4)}}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A case expects either no message, or exactly this message both shown and carried in
// picture.message. It then expects either no picture or one of the given width.
struct MessageCase {
    const char* name;
    std::function<QByteArray()> file;
    const char* message;  // nullptr: none
    int width = 0;        // of the picture that remains; 0: none
};
void PrintTo(const MessageCase& c, std::ostream* os) {
    *os << c.name;
}

class TiffMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(TiffMessages, ShowTheMessageOnceAndKeepWhatWasDecoded) {
    const MessageCase& c = GetParam();
    PromptRecorder prompts;
    const TTiffPicture picture = decode(c.file());
    if (c.message == nullptr) {
        EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(" | ").toStdString();
        EXPECT_TRUE(picture.message.isEmpty());
    } else {
        // The list must hold the message exactly once, so showing it twice fails the case.
        EXPECT_EQ(prompts.texts, QStringList{QString::fromLatin1(c.message)});
        EXPECT_EQ(picture.message, QString::fromLatin1(c.message));
    }
    // A width of 0 means the reader must leave no picture.
    if (c.width == 0)
        EXPECT_TRUE(picture.image.isNull());
    else
        EXPECT_EQ(picture.image.width(), c.width);
}

// The directory of a kind with one tag changed or removed.
std::function<QByteArray()> with(std::function<TiffDir()> make,
                                 std::function<void(TiffDir&)> change) {
    // The lambda copies both functions, so it can outlive this call; each run rebuilds the
    // directory and applies the change to that fresh copy.
    return [=] {
        TiffDir d = make();
        change(d);
        return buildTiff({d}).bytes;
    };
}
// Like the first bilevel kind, it has no BitsPerSample tag.
TiffDir bilevel() {
    return tiffDir(10, 2, 0, {}, kBilevelRows);
}
TiffDir greyDir() {
    return grey8Dir(1);
}
// A 2 × 1 image of 8-bit indices 0 and 1 with a two-entry map of grey(0) and grey(1).
TiffDir palette() {
    TiffDir d = tiffDir(2, 1, 3, {8}, bytesOf({0, 1}));
    d.fields.push_back(colorMap(2, [](int i) { return grey(i); }));
    return d;
}
std::function<void(TiffDir&)> drop(std::uint16_t tag) {
    return [=](TiffDir& d) { removeField(d, tag); };
}
// Returns a change that writes the tag as SHORT values v.
std::function<void(TiffDir&)> set(std::uint16_t tag, std::vector<std::uint32_t> v) {
    return [=](TiffDir& d) { setField(d, {tag, kShort, v}); };
}

INSTANTIATE_TEST_SUITE_P(
    AllMessages, TiffMessages,
    testing::Values(
        MessageCase{"NotTiff", [] { return QByteArray("GIF89a and some more bytes"); },
                    "Not a valid TIFF file!"},
        MessageCase{"Empty", [] { return QByteArray(); }, "Not a valid TIFF file!"},
        MessageCase{"ShorterThanHeader", [] { return QByteArray("II*\0", 4); },
                    "Not a valid TIFF file!"},
        MessageCase{"WrongMagic", [] { return QByteArray("II+\0\x08\0\0\0", 8); },
                    "Not a valid TIFF file!"},
        MessageCase{"NoPhotometric", with(greyDir, drop(262)),
                    "Error reading tag Photometric interpretation"},
        MessageCase{"NoWidth", with(bilevel, drop(256)), "Error reading tag Image Width"},
        MessageCase{"NoHeight", with(greyDir, drop(257)), "Error reading tag Image Height"},
        MessageCase{"BilevelNoCompression", with(bilevel, drop(259)),
                    "Error reading tag Compression"},
        MessageCase{"BilevelCompressed", with(bilevel, set(259, {4})),
                    "Cannot read compressed bilevel image!"},
        MessageCase{"GreyNoCompression", with(greyDir, drop(259)), "Error reading tag Compression"},
        MessageCase{"GreyCompressed", with(greyDir, set(259, {5})),
                    "Cant read compressed Gray Scale Image"},
        MessageCase{"PaletteCompressed", with(palette, set(259, {32773})),
                    "Cant read compressed ColorPaletImage"},
        MessageCase{"PaletteNoBits", with(palette, drop(258)), "Error reading tag Bits Per Sample"},
        MessageCase{"PaletteNoColorMap", with(palette, drop(320)),
                    "Error reading tag Color Table Offset"},
        MessageCase{"PaletteOfSixteenBits", with(palette, set(258, {16})), "Out Of Memory "},
        MessageCase{"RgbCompressed", with(rgbDir, set(259, {5})),
                    "Cant read compressed RGB Full Color Image"},
        MessageCase{"RgbNoBits", with(rgbDir, drop(258)), "Error reading tag Bits Per Sample"},
        MessageCase{"RgbSixteenBits", with(rgbDir, set(258, {16, 16, 16})),
                    "Error: Bits Per Sample (RGB) not 8"},
        MessageCase{"StripBeyondTheEnd",
                    with(greyDir,
                         [](TiffDir& d) {
                             // The single strip is moved to offset 40 with a byte count of 100000,
                             // far past the end of this small file, so reading it fails with a
                             // message.
                             d.strips.clear();
                             setField(d, {273, kLong, {40}});
                             setField(d, {279, kLong, {100000}});
                         }),
                    "Error reading image data"},
        MessageCase{"HugeSize",
                    with(greyDir,
                         [](TiffDir& d) {
                             // 65535 × 65535 gives 4,294,836,225 one-byte pixels, and the reader
                             // refuses that size with its out-of-memory message.
                             setField(d, {256, kLong, {65535}});
                             setField(d, {257, kLong, {65535}});
                         }),
                    "Out Of Memory "},
        MessageCase{"MessageAfterAGoodDirectory",
                    [] {
                        // The first directory decodes. The second shows the RGB compression
                        // message once, and the first one's 3-wide picture is kept.
                        TiffDir bad = rgbDir();
                        setField(bad, {259, kShort, {5}});
                        return buildTiff({grey8Dir(1), bad}).bytes;
                    },
                    "Cant read compressed RGB Full Color Image", 3},
        // Ends without a message.
        MessageCase{"PhotometricAboveThreeStops",
                    [] {
                        // Photometric 5 ends reading without a message. The palette directory
                        // after it would give a 2-wide picture, so the expected width of 3 shows
                        // that it is not decoded and the first grey picture remains.
                        TiffDir cmyk = grey8Dir(1);
                        setField(cmyk, {262, kShort, {5}});
                        return buildTiff({grey8Dir(1), cmyk, palette()}).bytes;
                    },
                    nullptr, 3},
        MessageCase{"GreyOfTwoBitsGivesNothing", with(greyDir, set(258, {2})), nullptr},
        MessageCase{"NoStrips", with(greyDir, [](TiffDir& d) { d.strips.clear(); }), nullptr},
        MessageCase{"ZeroRowsPerStrip", with(greyDir, set(278, {0})), nullptr},
        MessageCase{"ZeroHeight", with(greyDir, set(257, {0})), nullptr},
        MessageCase{"WidthOf65536",
                    with(greyDir,
                         [](TiffDir& d) {
                             setField(d, {256, kLong, {65536}});
                         }),
                    nullptr},
        MessageCase{"StripShorterThanItsRows",
                    with(greyDir, [](TiffDir& d) { d.strips = {bytesOf({1})}; }), nullptr},
        MessageCase{"ColorMapBeyondTheEnd",
                    with(palette,
                         [](TiffDir& d) {
                             setField(d, {320, kShort, {0xFFFFFF00u}, 768});
                         }),
                    nullptr},
        MessageCase{"StripTableBeyondTheEnd",
                    with(greyDir,
                         [](TiffDir& d) {
                             d.strips.clear();
                             setField(d, {273, kLong, {8}, 0x3FFFFFFF});
                             setField(d, {279, kLong, {8}, 0x3FFFFFFF});
                         }),
                    nullptr}),
    [](const auto& tested) { return std::string(tested.param.name); });

// Chains that come back to a directory end there; each directory is decoded once.
TEST(TiffDamaged, LoopingDirectoryChainsEnd) {
    // Runs in both byte orders. In self, the only directory's next pointer aims back at itself; in
    // pair, the second directory's next pointer aims back at the first.
    for (bool big : {false, true}) {
        TiffFile self = buildTiff({grey8Dir(1)}, big);
        setNext(self, 0, self.ifdOffsets[0], big);
        TiffFile pair = buildTiff({grey8Dir(1), tiffDir(1, 1, 1, {8}, bytesOf({9}))}, big);
        setNext(pair, 1, pair.ifdOffsets[0], big);
        for (const TiffFile* f : {&self, &pair}) {
            QBuffer buffer;
            buffer.setData(f->bytes);
            buffer.open(QIODevice::ReadOnly);
            TFileTiff tiff;
            ASSERT_TRUE(tiff.Parse(buffer));
            // Parsing must list each distinct directory once, one for self and two for pair,
            // instead of following the loop.
            EXPECT_EQ(tiff.directories().size(), f->ifdOffsets.size());
            PromptRecorder prompts;
            // Decoding the looping file still gives a picture and shows no message.
            EXPECT_FALSE(decode(f->bytes).image.isNull());
            EXPECT_TRUE(prompts.texts.isEmpty());
        }
    }
}

// A chain of directories that never repeats is read no further than the limit.
TEST(TiffDamaged, LongChainsStopAtTheLimit) {
    // Three hundred linked one-pixel directories that never repeat. Parsing keeps exactly
    // kMaxDirectories of them, so the chain is longer than that limit.
    std::vector<TiffDir> dirs(300, tiffDir(1, 1, 1, {8}, bytesOf({1})));
    const TiffFile f = buildTiff(dirs);
    QBuffer buffer;
    buffer.setData(f.bytes);
    buffer.open(QIODevice::ReadOnly);
    TFileTiff tiff;
    ASSERT_TRUE(tiff.Parse(buffer));
    EXPECT_EQ(tiff.directories().size(), TFileTiff::kMaxDirectories);
}

// Every cut of a good file and every single damaged byte of its directory ends quietly or with
// one message, the one the picture carries; a picture made stays within the reader's limit.
TEST(TiffDamaged, CutAndCorruptedFilesGiveAPictureOrOneMessage) {
    // A file of three kinds (WhiteIsZero grey, RGB in two strips, palette) is cut at every length.
    // Separately, each of its bytes is set to 0x00, 0x7F and 0xFF in turn, and every variant is
    // decoded once.
    TiffDir d = palette();
    const TiffFile f = buildTiff({grey8Dir(0), rgbDir(), d});
    int pictures = 0, messages = 0;
    const auto check = [&](const QByteArray& b) {
        PromptRecorder prompts;
        const TTiffPicture picture = decode(b);
        // ASSERT returns only from the lambda, so the loops go on. The bytes are printed in hex so
        // that a failing file can be rebuilt.
        ASSERT_LE(prompts.texts.size(), 1) << b.toHex().toStdString();
        // value(0) gives an empty string when nothing was shown, so a picture.message with no
        // shown message fails here too.
        EXPECT_EQ(picture.message, prompts.texts.value(0)) << b.toHex().toStdString();
        messages += !picture.message.isEmpty();
        if (picture.image.isNull())
            return;
        ++pictures;
        // sizeInBytes is a qsizetype; it is cast to compare with the unsigned limit.
        EXPECT_LE(static_cast<std::uint64_t>(picture.image.sizeInBytes()), kMaxTiffPictureBytes);
        EXPECT_GT(picture.image.width(), 0);
        EXPECT_GT(picture.image.height(), 0);
    };
    // Lengths run from 0, the empty file, up to one byte short of the whole file.
    for (qsizetype n = 0; n < f.bytes.size(); ++n)
        check(f.bytes.left(n));
    for (qsizetype i = 0; i < f.bytes.size(); ++i)
        for (int v : {0x00, 0x7F, 0xFF}) {
            QByteArray b = f.bytes;
            b[i] = static_cast<char>(v);
            check(b);
        }
    // At least one variant must still give a picture and at least one must give a message, so the
    // damage reaches both outcomes.
    EXPECT_GT(pictures, 0);
    EXPECT_GT(messages, 0);
}

TEST(TiffDamaged, EntriesBeyondTheEndMarkTheDirectory) {
    QByteArray b = buildTiff({grey8Dir(1)}).bytes;
    // The appended bytes start where the file ends, so this length becomes the new directory's
    // offset.
    const auto at = static_cast<qsizetype>(b.size());
    b.append(bytesOf({0xFF, 0xFF, 0x00, 0x01}));  // 65535 entries announced, 2 bytes follow
    // Bytes 4 to 7 of a TIFF header hold the first directory's offset. This little-endian file
    // gets only the low two bytes written and the upper two cleared, so the offset must stay below
    // 65536.
    b[4] = static_cast<char>(at & 0xFF);
    b[5] = static_cast<char>((at >> 8) & 0xFF);
    b[6] = b[7] = 0;
    QBuffer buffer;
    buffer.setData(b);
    buffer.open(QIODevice::ReadOnly);
    TFileTiff tiff;
    // Parsing still succeeds and keeps the damaged directory: it is marked as an error, holds the
    // announced count of 65535 but no entries, and has no next directory.
    ASSERT_TRUE(tiff.Parse(buffer));
    ASSERT_EQ(tiff.directories().size(), 1u);
    EXPECT_TRUE(tiff.directories()[0]->error);
    EXPECT_EQ(tiff.directories()[0]->entryCount, 0xFFFF);
    EXPECT_TRUE(tiff.directories()[0]->entries.empty());
    EXPECT_EQ(tiff.directories()[0]->nextIfd, 0u);
}

// Files written by ImageMagick decode to the pixels of their source picture.
struct ConvertCase {
    const char* name;
    QStringList sourceArgs;  // turn src.png into ref.png
    QStringList tiffArgs;    // turn ref.png into the TIFF
    const char* message;     // nullptr: the pixels must match ref.png
};
void PrintTo(const ConvertCase& c, std::ostream* os) {
    *os << c.name;
}

class TiffFromImageMagick : public testing::TestWithParam<ConvertCase> {};

TEST_P(TiffFromImageMagick, MatchesTheSource) {
    // Cases are skipped, not failed, where ImageMagick's convert is absent.
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const ConvertCase& c = GetParam();
    // Three convert runs: a 13 × 7 red-to-blue gradient at depth 8 becomes src.png, sourceArgs
    // reduce it to ref.png, and tiffArgs write ref.png as the TIFF. The decoded pixels are
    // therefore compared with ref.png, not with the gradient itself.
    const testsupport::BuiltFixture made = testsupport::toolFixture(
        QStringLiteral("tiff-") + QString::fromLatin1(c.name),
        {{"convert", "-size", "13x7", "gradient:red-blue", "-depth", "8", "{dir}/src.png"},
         QStringList{"convert", "{dir}/src.png"} + c.sourceArgs + QStringList{"{dir}/ref.png"},
         QStringList{"convert", "{dir}/ref.png"} + c.tiffArgs + QStringList{"{dir}/out.tif"}});
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    const QString ref = made.file("ref.png");
    QFile file(made.file("out.tif"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    PromptRecorder prompts;
    const TTiffPicture picture = ReadTiff(file);
    // A case with a message expects exactly that one message and no picture.
    if (c.message != nullptr) {
        EXPECT_EQ(prompts.texts, QStringList{QString::fromLatin1(c.message)});
        EXPECT_TRUE(picture.image.isNull());
        return;
    }
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join(" | ").toStdString();
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_EQ(pixelsOf(picture.image), pixelsOf(QImage(ref)));
}

// Uncompressed output. The two compressed cases leave it out and expect the reader's compression
// messages.
const QStringList kNone = {"-compress", "none"};

INSTANTIATE_TEST_SUITE_P(
    AllKinds, TiffFromImageMagick,
    testing::Values(
        ConvertCase{"Rgb", {}, QStringList{"-type", "TrueColor", "-alpha", "off"} + kNone, nullptr},
        ConvertCase{"RgbInStripsOfTwoRows",
                    {},
                    QStringList{"-type", "TrueColor", "-define", "tiff:rows-per-strip=2"} + kNone,
                    nullptr},
        ConvertCase{"RgbBigEndian",
                    {},
                    QStringList{"-type", "TrueColor", "-endian", "MSB"} + kNone,
                    nullptr},
        ConvertCase{
            "Grey8", {"-colorspace", "Gray"}, QStringList{"-type", "Grayscale"} + kNone, nullptr},
        ConvertCase{"Grey4",
                    {"-colorspace", "Gray", "-depth", "4"},
                    QStringList{"-type", "Grayscale", "-depth", "4"} + kNone,
                    nullptr},
        ConvertCase{
            "Bilevel", {"-threshold", "50%"}, QStringList{"-type", "Bilevel"} + kNone, nullptr},
        ConvertCase{"Palette", {"-colors", "6"}, QStringList{"-type", "Palette"} + kNone, nullptr},
        ConvertCase{"RgbLzw",
                    {},
                    {"-type", "TrueColor", "-compress", "LZW"},
                    "Cant read compressed RGB Full Color Image"},
        ConvertCase{"BilevelGroup4",
                    {"-threshold", "50%"},
                    {"-type", "Bilevel", "-compress", "Group4"},
                    "Cannot read compressed bilevel image!"}),
    [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
