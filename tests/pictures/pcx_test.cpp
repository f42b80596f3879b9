// The PCX reader: each variant from files built byte by byte and by ImageMagick, the blank and
// empty results, and damaged files.

#include "pictures/PCX.h"
#include "support/DecoderTestSupport.h"

#include <QTemporaryDir>
#include <functional>

#include <gtest/gtest.h>

using namespace decoders_test;

namespace {

// Wraps the bytes in a read-only buffer and returns whatever LoadPCX gives, picture or message.
TPCXPicture load(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return LoadPCX(buffer);
}

// Each int keeps only its low 8 bits, so values 0 to 255 become single bytes.
QByteArray pcxBytes(std::initializer_list<int> values) {
    QByteArray b;
    for (int v : values)
        b.append(static_cast<char>(v));
    return b;
}

// bytesPerLine defaults to -1, and the builder receives it unchanged; bits and planes are narrowed
// to bytes.
PcxSpec spec(int bits, int planes, int width, int height, int bytesPerLine = -1) {
    PcxSpec s;
    s.bitsPerPixel = static_cast<std::uint8_t>(bits);
    s.planes = static_cast<std::uint8_t>(planes);
    s.width = width;
    s.height = height;
    s.bytesPerLine = bytesPerLine;
    return s;
}

// The colour a 16-colour palette entry of the header becomes.
int headerLevel(int byte) {
    // Drops the two low bits and sets both: 0x40 gives 16 * 4 + 3 = 67, 255 stays 255 and 0
    // becomes 3.
    return (byte >> 2) * 4 + 3;
}

// Pixel indices 1, 2, 4 and 15 spread over four planes of one byte each.
const std::vector<QByteArray> kFourPlaneLine = {pcxBytes({0x90, 0x50, 0x30, 0x10})};

// Four pixels on one line with one byte per plane; header palette entry i holds (16i, 255 - 16i,
// 0x40).
PcxSpec sixteenColours(std::uint8_t version) {
    PcxSpec s = spec(1, 4, 4, 1, 1);
    s.version = version;
    for (int i = 0; i < 16; ++i) {
        s.palette[static_cast<std::size_t>(3 * i)] = static_cast<std::uint8_t>(16 * i);
        s.palette[static_cast<std::size_t>(3 * i + 1)] = static_cast<std::uint8_t>(255 - 16 * i);
        s.palette[static_cast<std::size_t>(3 * i + 2)] = 0x40;
    }
    return s;
}
QRgb headerColour(int i) {
    // The colour header entry i should decode to; entry 1, for example, is (19, 239, 67).
    return qRgb(headerLevel(16 * i), headerLevel(255 - 16 * i), headerLevel(0x40));
}

// 256 colours: entry i = (i, 255 - i, 7) as stored, after an optional marker.
QByteArray tailPalette(bool marker) {
    QByteArray b;
    // Byte 12 marks the palette after the picture data, and 0 stands in its place for the case
    // without the marker.
    b.append(static_cast<char>(marker ? 12 : 0));
    for (int i = 0; i < 256; ++i)
        b.append(pcxBytes({i, 255 - i, 7}));
    return b;
}
QRgb tailColour(int i) {
    // Unlike the header palette, only the two low bits are dropped and none are set: entry 5 holds
    // (5, 250, 7) and gives (4, 248, 4).
    return qRgb((i >> 2) * 4, ((255 - i) >> 2) * 4, 4);
}
QByteArray palette256(bool marker) {
    // Three pixels wide but four bytes per line, so the fourth byte, 77, is padding that must not
    // appear; the pixels are indices 0, 1, 255, 2, 3 and 4.
    return buildPcx(spec(8, 1, 3, 2, 4), {pcxBytes({0, 1, 255, 77}), pcxBytes({2, 3, 4, 77})}) +
           tailPalette(marker);
}
const std::vector<QRgb> kPalette256Pixels = {tailColour(0), tailColour(1), tailColour(255),
                                             tailColour(2), tailColour(3), tailColour(4)};

const QRgb kPcxBlack = qRgb(0, 0, 0);
const QRgb kPcxWhite = qRgb(255, 255, 255);

struct VariantCase {
    const char* name;
    std::function<QByteArray()> file;
    int width, height;
    std::vector<QRgb> pixels;
};
// Gives gtest the case name to print instead of the bytes of a struct holding a std::function.
void PrintTo(const VariantCase& c, std::ostream* os) {
    *os << c.name;
}

class PcxVariants : public testing::TestWithParam<VariantCase> {};

TEST_P(PcxVariants, DecodeToTheExpectedPixels) {
    const VariantCase& c = GetParam();
    const TPCXPicture picture = load(c.file());
    EXPECT_TRUE(picture.message.isEmpty()) << picture.message.toStdString();
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_EQ(picture.image.width(), c.width);
    EXPECT_EQ(picture.image.height(), c.height);
    EXPECT_EQ(pixelsOf(picture.image), c.pixels);
}

// Set bits decode as white: 0xA0 0x40 set pixels 0, 2 and 9 of row 0, and 0xFF 0xC0 set all ten
// pixels of row 1.
std::vector<QRgb> monoPixels() {
    std::vector<QRgb> p(20, kPcxBlack);
    p[0] = p[2] = p[9] = kPcxWhite;
    std::fill(p.begin() + 10, p.end(), kPcxWhite);
    return p;
}

INSTANTIATE_TEST_SUITE_P(
    AllVariants, PcxVariants,
    testing::Values(
        VariantCase{
            "OneBitOnePlane",
            [] {
                return buildPcx(spec(1, 1, 10, 2), {pcxBytes({0xA0, 0x40}), pcxBytes({0xFF, 0xC0})});
            },
            10, 2, monoPixels()},
        VariantCase{"OneBitFourPlanesHeaderPalette",
                    [] { return buildPcx(sixteenColours(5), kFourPlaneLine); },
                    4,
                    1,
                    {headerColour(1), headerColour(2), headerColour(4), headerColour(15)}},
        VariantCase{"OneBitFourPlanesVersion3DefaultPalette",
                    [] { return buildPcx(sixteenColours(3), kFourPlaneLine); },
                    4,
                    1,
                    {qRgb(3, 3, 131), qRgb(3, 131, 3), qRgb(131, 3, 3), kPcxWhite}},
        VariantCase{"Version2PaletteValuesBelowFour",
                    [] {
                        // The expected colours read values below four as spread levels, 1 giving
                        // 87 and 2 giving 171, while 0 gives 3 and 200 gives 203 by the usual
                        // rule.
                        PcxSpec s = spec(1, 4, 4, 1, 1);
                        s.version = 2;
                        const int levels[] = {0, 1, 2, 200};
                        for (int i = 0; i < 4; ++i)
                            for (int k = 0; k < 3; ++k)
                                s.palette[static_cast<std::size_t>(3 * i + k)] =
                                    static_cast<std::uint8_t>(levels[i]);
                        // Indices 0, 1, 2, 3.
                        return buildPcx(s, {pcxBytes({0x50, 0x30, 0x00, 0x00})});
                    },
                    4,
                    1,
                    {qRgb(3, 3, 3), qRgb(87, 87, 87), qRgb(171, 171, 171), qRgb(203, 203, 203)}},
        VariantCase{"EightBitsPaletteWithMarker", [] { return palette256(true); }, 3, 2,
                    kPalette256Pixels},
        VariantCase{"EightBitsPaletteWithoutMarker", [] { return palette256(false); }, 3, 2,
                    kPalette256Pixels},
        VariantCase{"TrueColourOddWidthWideLines",
                    [] {
                        // Each line stores its red, green and blue planes one after another, four
                        // bytes each with 99 as padding, so pixel i takes byte i of every plane.
                        return buildPcx(
                            spec(8, 3, 3, 1, 4),
                            {pcxBytes({10, 20, 30, 99, 40, 50, 60, 99, 70, 80, 90, 99})});
                    },
                    3,
                    1,
                    {qRgb(10, 40, 70), qRgb(20, 50, 80), qRgb(30, 60, 90)}},
        VariantCase{"RunsEndAtTheLineEnd",
                    [] {
                        // 0xC3 is a run of three 5s, one more than the two-pixel line; the run
                        // must stop at the line's end so that 0xC2 6 fills the second line.
                        QByteArray b = buildPcx(spec(8, 1, 2, 2, 2), {});
                        b.append(pcxBytes({0xC3, 5, 0xC2, 6}));
                        return b + tailPalette(true);
                    },
                    2,
                    2,
                    {tailColour(5), tailColour(5), tailColour(6), tailColour(6)}},
        VariantCase{"DataEndsEarly", [] { return buildPcx(spec(1, 1, 8, 3), {pcxBytes({0xFF})}); },
                    8, 3,
                    [] {
                        // Only the first line's byte 0xFF is present, so the first eight pixels
                        // are white and the two missing lines stay black.
                        std::vector<QRgb> p(24, kPcxBlack);
                        std::fill(p.begin(), p.begin() + 8, kPcxWhite);
                        return p;
                    }()},
        VariantCase{"FourBitsOnePlaneIsBlank",
                    [] {
                        // Four bits on one plane is decoded as a blank white picture with no
                        // message, not refused; the next two cases expect the same for other plane
                        // and bit mixes.
                        return buildPcx(spec(4, 1, 3, 2), {pcxBytes({0x12}), pcxBytes({0x34})});
                    },
                    3, 2, std::vector<QRgb>(6, kPcxWhite)},
        VariantCase{"TwentyFourBitsOnePlaneIsBlank",
                    [] {
                        return buildPcx(spec(24, 1, 2, 1), {pcxBytes({1, 2, 3, 4, 5, 6})});
                    },
                    2, 1, std::vector<QRgb>(2, kPcxWhite)},
        VariantCase{"EightBitsFourPlanesIsBlank",
                    [] {
                        return buildPcx(spec(8, 4, 1, 1), {pcxBytes({1, 2, 3, 4})});
                    },
                    1, 1, std::vector<QRgb>(1, kPcxWhite)}),
    [](const auto& tested) { return std::string(tested.param.name); });

struct FailureCase {
    const char* name;
    std::function<QByteArray()> file;
    const char* message;
};
void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class PcxFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(PcxFailures, GiveAnEmptyPicture) {
    const FailureCase& c = GetParam();
    const TPCXPicture picture = load(c.file());
    EXPECT_TRUE(picture.image.isNull());
    EXPECT_EQ(picture.message, QString::fromLatin1(c.message));
}

INSTANTIATE_TEST_SUITE_P(
    AllFailures, PcxFailures,
    testing::Values(FailureCase{"FirstByteNotTen",
                                [] {
                                    // Any first byte other than 10 is refused with the header
                                    // message, as is an empty stream.
                                    PcxSpec s = spec(8, 1, 2, 2);
                                    s.manufacturer = 11;
                                    return buildPcx(s, {});
                                },
                                "Not a PCX file, or header read error."},
                    FailureCase{"EmptyStream", [] { return QByteArray(); },
                                "Not a PCX file, or header read error."},
                    FailureCase{"TwoBitsPerPixel", [] { return buildPcx(spec(2, 1, 2, 2), {}); },
                                "Not a valid PCX file!"},
                    FailureCase{"EndBeforeStart",
                                [] {
                                    // With one pixel of width, Xmax is 0, so raising the low byte
                                    // of Xmin at offset 4 puts the start after the end.
                                    QByteArray b = buildPcx(spec(8, 1, 1, 2), {});
                                    b[4] = 5;  // Xmin 5, Xmax 0
                                    return b;
                                },
                                "The picture has no size."},
                    FailureCase{"HugeTrueColour",
                                [] { return buildPcx(spec(8, 3, 65535, 65535), {}); },
                                "The picture is too big."}),
    [](const auto& tested) { return std::string(tested.param.name); });

// A big picture with almost no data is finished: the missing lines stay colour 0. (The time it
// takes is a figure of bench/hostilebench.)
TEST(PcxDamaged, BigPictureWithoutDataIsFinished) {
    // Data byte 1 is below 0xC0 and so is a single pixel of index 1; all the 64 million other
    // pixels must stay index 0.
    const TPCXPicture picture = load(buildPcx(spec(8, 1, 8000, 8000), {pcxBytes({1})}));
    ASSERT_FALSE(picture.image.isNull());
    EXPECT_EQ(picture.image.pixelIndex(0, 0), 1);
    EXPECT_EQ(picture.image.pixelIndex(7999, 7999), 0);
}

// Every cut of a good file and every damaged byte of its first 140 ends with a picture within the
// reader's limit, of the size its header gives, or with no picture and the reason.
TEST(PcxDamaged, CutAndCorruptedFilesGiveAPictureOrTheReason) {
    const QByteArray files[] = {
        buildPcx(sixteenColours(5), kFourPlaneLine),
        palette256(true),
        buildPcx(spec(8, 3, 3, 2, 4), {pcxBytes({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12})}),
        buildPcx(spec(1, 1, 10, 2), {pcxBytes({0xA0, 0x40}), pcxBytes({0xFF, 0xC0})}),
    };
    int pictures = 0, refusals = 0;
    // Each load must give either a picture or, when there is none, a message that is not empty.
    const auto check = [&](const QByteArray& b) {
        const TPCXPicture picture = load(b);
        if (picture.image.isNull()) {
            ++refusals;
            EXPECT_FALSE(picture.message.isEmpty()) << b.toHex().toStdString();
            return;
        }
        ++pictures;
        // The header as read: what is cut off reads as zero bytes.
        const QByteArray header = b.left(128) + QByteArray(128, '\0');
        const auto le16 = [&](int at) {
            return static_cast<std::uint8_t>(header[at]) | static_cast<std::uint8_t>(header[at + 1])
                                                               << 8;
        };
        // No decoded picture may be larger than the reader's byte limit, however the header was
        // damaged.
        EXPECT_LE(static_cast<std::uint64_t>(picture.image.sizeInBytes()), kMaxPCXPictureBytes);
        EXPECT_EQ(picture.image.width(), le16(8) - le16(4) + 1) << b.toHex().toStdString();
        EXPECT_EQ(picture.image.height(), le16(10) - le16(6) + 1) << b.toHex().toStdString();
    };
    for (const QByteArray& f : files) {
        for (qsizetype n = 0; n < f.size(); ++n)
            check(f.left(n));
        // Only the first 140 bytes are damaged: the 128-byte header and the start of the data.
        // 0xC1 is a run of one and 0xFF the longest run, 63.
        for (qsizetype i = 0; i < std::min<qsizetype>(f.size(), 140); ++i)
            for (int v : {0x00, 0x7F, 0xC1, 0xFF}) {
                QByteArray b = f;
                b[i] = static_cast<char>(v);
                check(b);
            }
    }
    // Both outcomes occur: cut headers are refused, damaged data still gives pictures.
    EXPECT_GT(pictures, 0);
    EXPECT_GT(refusals, 0);
}

// Files written by ImageMagick (256 colours and 24-bit) decode to their source's pixels; the
// 256-colour palette keeps six bits per channel.
struct PcxConvertCase {
    const char* name;
    // The same arguments go to both convert runs, so ref.png already carries the colour reduction
    // the PCX file gets.
    QStringList args;  // for ref.png, and again when it is written as PCX
    int tolerance;
};
void PrintTo(const PcxConvertCase& c, std::ostream* os) {
    *os << c.name;
}

class PcxFromImageMagick : public testing::TestWithParam<PcxConvertCase> {};

TEST_P(PcxFromImageMagick, MatchesTheSource) {
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const PcxConvertCase& c = GetParam();
    const testsupport::BuiltFixture made = testsupport::toolFixture(
        QStringLiteral("pcx-") + QString::fromLatin1(c.name),
        {QStringList{"convert", "-size", "13x7", "gradient:red-blue", "-depth", "8"} + c.args +
             QStringList{"{dir}/ref.png"},
         QStringList{"convert", "{dir}/ref.png"} + c.args + QStringList{"{dir}/out.pcx"}});
    ASSERT_TRUE(made.error.isEmpty()) << made.error.toStdString();
    const QString ref = made.file("ref.png");
    QFile file(made.file("out.pcx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TPCXPicture picture = LoadPCX(file);
    ASSERT_FALSE(picture.image.isNull()) << picture.message.toStdString();
    const std::vector<QRgb> got = pixelsOf(picture.image), want = pixelsOf(QImage(ref));
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        // For Palette256 the limit is 3 because the palette keeps six bits per channel and drops
        // up to 3 of each value; true colour must match exactly.
        EXPECT_LE(std::abs(qRed(got[i]) - qRed(want[i])), c.tolerance) << i;
        EXPECT_LE(std::abs(qGreen(got[i]) - qGreen(want[i])), c.tolerance) << i;
        EXPECT_LE(std::abs(qBlue(got[i]) - qBlue(want[i])), c.tolerance) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AllVariants, PcxFromImageMagick,
                         testing::Values(PcxConvertCase{"Palette256", {"-colors", "6"}, 3},
                                         PcxConvertCase{"TrueColour", {"-type", "TrueColor"}, 0}),
                         [](const auto& tested) { return std::string(tested.param.name); });

}  // namespace
