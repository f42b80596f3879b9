// The built-in picture and video detector: what type each sector gets in photo and video mode,
// with real files made by ImageMagick, exiftool and ffmpeg where those can make them and hand-built
// headers for the camera and dictation formats no tool writes.

#include "carving/imagedet.h"
#include "carving/ImageSignatures.h"
#include "support/BuildFixture.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The two modes the detector types sectors in; the cases also pass 0, 3 and -1 to show that any
// other mode gives no type.
constexpr std::int32_t kPhoto = TImageDetection::kPhotoMode;
constexpr std::int32_t kVideo = TImageDetection::kVideoMode;
// Step i of a case is classified at byte offset i * kSector, so consecutive steps stand for
// adjacent sectors of the scanned medium.
constexpr std::size_t kSector = 512;
// 64 sectors, 32768 bytes: ToolFiles keeps at most this much of each made file, and a shorter file
// is kept whole.
constexpr std::size_t kLookAhead = 64 * kSector;  // what the scan hands over from a file's start

// Thrown when a tool a case needs is not installed; the case is then skipped with the reason.
struct ToolMissing {
    // The fixture's error text, which ends in " is not installed"; the test hands it to GTEST_SKIP
    // as the reason.
    std::string reason;
};

// A sector of exactly size bytes (so that ASan sees any read past it), filled with a byte that
// completes no pattern, with the given byte strings placed at their offsets.
Bytes sector(std::size_t size,
             std::initializer_list<std::pair<std::size_t, std::string_view>> parts) {
    // Every byte no part covers keeps the value 0xA5, so bytes({}) gives a sector that holds
    // nothing but this filler.
    Bytes data(size, 0xA5);
    for (const auto& [offset, text] : parts) {
        // A part that runs past size is cut there: sector(239, {{238, kNikonMark}}) keeps only the
        // first byte of the two-byte mark, which is what the cut-short cases rely on.
        for (std::size_t i = 0; i < text.size() && offset + i < size; ++i)
            data[offset + i] = static_cast<std::uint8_t>(text[i]);
    }
    return data;
}

// A command line of a fixture recipe; "{out}" stands for the file being made.
using Command = std::vector<QString>;

// How one tool-made file comes about: the commands run in order, each on the same output file, and
// the optional transform then reshapes the bytes read back.
struct Recipe {
    std::vector<Command> commands;
    std::function<Bytes(Bytes)> transform;  // applied to the file's bytes, when set
};

// QuickTime files as older cameras wrote them begin with their "mdat" or "moov" atom; ffmpeg puts
// a "ftyp" atom (and "wide") first. Drops the atoms in front of the first "mdat" or "moov".
Bytes fromFirstMovieAtom(Bytes file) {
    // at walks the top-level atoms; each begins with a 4-byte big-endian size followed by its
    // 4-byte type.
    std::size_t at = 0;
    // The loop needs all 8 header bytes of an atom within the data, and only the file's first
    // kLookAhead bytes are passed in, so an mdat or moov starting later is not found.
    while (at + 8 <= file.size()) {
        const std::string_view type(reinterpret_cast<const char*>(file.data() + at + 4), 4);
        if (type == "mdat" || type == "moov")
            return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end());
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < 4; ++i)
            size = (size << 8) | file[at + i];
        // A size below 8, such as 0, would not move at forward, so the walk stops here instead of
        // looping.
        if (size < 8)
            break;
        at += size;
    }
    // Records a non-fatal failure in the running test and hands back no bytes.
    ADD_FAILURE() << "no mdat or moov atom at the top level of the file";
    return {};
}

const std::map<std::string, Recipe>& recipes() {
    // Built once, on the first call, by the lambda; the keys are the file names the recipes make,
    // the same names tool() and the cases use.
    static const std::map<std::string, Recipe> all = [] {
        // A 16x16 red image; convert picks the output format from the extension in {out} or from a
        // prefix such as BMP3:.
        const Command picture{"convert", "-size", "16x16", "xc:red"};
        const auto convert = [&](std::initializer_list<QString> more) {
            Command c = picture;
            c.insert(c.end(), more);
            return c;
        };
        // Strips all metadata in place, so bare.jpg keeps none and the Exif files start empty
        // before exiftool writes Make and Model in the chosen byte order.
        const Command clearMeta{"exiftool", "-q", "-overwrite_original", "-all=", "{out}"};
        // A generated test picture of 32x32 lasting 0.2 s at 25 frames per second, that is 5
        // frames; sound is 0.2 s of a sine tone.
        const Command video{"ffmpeg", "-hide_banner", "-loglevel",
                            "error",  "-y",           "-f",
                            "lavfi",  "-i",           "testsrc=size=32x32:rate=25:duration=0.2"};
        const Command sound{"ffmpeg", "-hide_banner", "-loglevel",        "error", "-y", "-f",
                            "lavfi",  "-i",           "sine=duration=0.2"};
        // Puts the output options and the {out} file after the input options.
        const auto ffmpeg = [](const Command& input, std::initializer_list<QString> more) {
            Command c = input;
            c.insert(c.end(), more);
            return c;
        };
        std::map<std::string, Recipe> r;
        // Each entry is {commands, transform}; the empty braces leave transform unset, so get()
        // uses the bytes as read.
        r["jfif.jpg"] = {{convert({"{out}"})}, {}};
        r["bare.jpg"] = {{convert({"{out}"}), clearMeta}, {}};
        r["exif_ii.jpg"] = {{convert({"{out}"}),
                             clearMeta,
                             {"exiftool", "-q", "-overwrite_original", "-ExifByteOrder=II",
                              "-Make=Testcam", "-Model=T1", "{out}"}},
                            {}};
        r["exif_mm.jpg"] = {{convert({"{out}"}),
                             clearMeta,
                             {"exiftool", "-q", "-overwrite_original", "-ExifByteOrder=MM",
                              "-Make=Testcam", "-Model=T1", "{out}"}},
                            {}};
        r["a.gif"] = {{convert({"{out}"})}, {}};
        r["a.png"] = {{convert({"{out}"})}, {}};
        r["ii.tif"] = {{convert({"-define", "tiff:endian=lsb", "{out}"})}, {}};
        r["mm.tif"] = {{convert({"-define", "tiff:endian=msb", "{out}"})}, {}};
        r["v3.bmp"] = {{convert({"BMP3:{out}"})}, {}};
        r["v5.bmp"] = {{convert({"BMP:{out}"})}, {}};
        r["a.wav"] = {{ffmpeg(sound, {"{out}"})}, {}};
        r["id3v23.mp3"] = {{ffmpeg(sound, {"-c:a", "libmp3lame", "-id3v2_version", "3", "{out}"})},
                           {}};
        r["id3v24.mp3"] = {{ffmpeg(sound, {"-c:a", "libmp3lame", "-id3v2_version", "4", "{out}"})},
                           {}};
        r["a.avi"] = {{ffmpeg(video, {"-c:v", "mjpeg", "{out}"})}, {}};
        r["mpeg1.mpg"] = {{ffmpeg(video, {"-c:v", "mpeg1video", "-f", "mpeg", "{out}"})}, {}};
        r["mpeg2.vob"] = {{ffmpeg(video, {"-c:v", "mpeg2video", "-f", "vob", "{out}"})}, {}};
        r["a.mp4"] = {{ffmpeg(video, {"-c:v", "mjpeg", "{out}"})}, {}};
        r["a.mov"] = {{ffmpeg(video, {"-c:v", "mjpeg", "{out}"})}, {}};
        // Same recipe as a.mov, but the transform drops the top-level atoms ahead of the first
        // mdat or moov.
        r["mdat_first.mov"] = {{ffmpeg(video, {"-c:v", "mjpeg", "{out}"})}, fromFirstMovieAtom};
        // +faststart places moov ahead of mdat, so after the transform the data begins with moov.
        r["moov_first.mov"] = {
            {ffmpeg(video, {"-c:v", "mjpeg", "-movflags", "+faststart", "{out}"})},
            fromFirstMovieAtom};
        return r;
    }();
    return all;
}

// Makes each tool-made file once per build (in the build's fixture folder) and hands out its
// first 64 sectors, read once per run.
class ToolFiles {
public:
    // The function-local static is made on the first call and lives for the whole test run, so
    // each file is built and read at most once per process.
    static Bytes start(const std::string& name) {
        static ToolFiles files;
        return files.get(name);
    }

private:
    // Answers from the cache when it can; recipes().at throws std::out_of_range for a name with no
    // recipe.
    Bytes get(const std::string& name) {
        if (auto it = cache_.find(name); it != cache_.end())
            return it->second;
        const auto& recipe = recipes().at(name);
        QString written;
        for (const Command& command : recipe.commands)
            written += QStringList(command.begin(), command.end()).join(' ') + '\n';
        const QString file = QString::fromStdString(name);
        const testsupport::BuiltFixture fixture = testsupport::buildFixture(
            "imagedet-" + file, written, [&](const QString& dir) -> QString {
                // Each command is taken by value, so replacing {out} with the fixture path leaves
                // the shared recipe unchanged for later builds.
                for (Command command : recipe.commands) {
                    // The message ends in " is not installed", the text get() tests below to throw
                    // ToolMissing instead of runtime_error; changing one means changing the other.
                    if (const QString missing = testsupport::missingTool({command.front()});
                        !missing.isEmpty())
                        return missing + " is not installed";
                    for (QString& arg : command)
                        arg.replace(QStringLiteral("{out}"), dir + '/' + file);
                    QString log;
                    // A failing tool turns its log into the error, which get() then throws as
                    // std::runtime_error.
                    if (!testsupport::runTool(
                            command.front(), QStringList(command.begin() + 1, command.end()), &log))
                        return log;
                }
                // An empty answer tells buildFixture the build succeeded.
                return {};
            });
        // An empty dir means the fixture could not be made, and error tells why.
        if (fixture.dir.isEmpty()) {
            if (fixture.error.endsWith(QStringLiteral(" is not installed")))
                throw ToolMissing{fixture.error.toStdString()};
            throw std::runtime_error(fixture.error.toStdString());
        }
        QFile in(fixture.file(file));
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + in.fileName().toStdString());
        // Only the head is read; a file shorter than kLookAhead comes back whole.
        const QByteArray head = in.read(static_cast<qint64>(kLookAhead));
        Bytes bytes(head.begin(), head.end());
        // The transform sees just this head, so fromFirstMovieAtom finds an mdat or moov atom only
        // if its header lies within the first 64 sectors.
        if (recipe.transform)
            bytes = recipe.transform(std::move(bytes));
        // Caches the transformed bytes and returns a copy of them.
        return cache_[name] = bytes;
    }

    std::map<std::string, Bytes> cache_;
};

// One classified sector of a case: where its bytes come from, the mode, the expected type.
struct Step {
    // Called only when the step runs, so a missing tool skips just the cases that need its file.
    std::function<Bytes()> data;
    std::int32_t mode;
    // The type text classify should give; an empty string means no type.
    const char* expected;
};

// The name is held as a std::string and looked up on each call; ToolFiles builds the file on the
// first.
std::function<Bytes()> tool(const char* name) {
    return [n = std::string(name)] { return ToolFiles::start(n); };
}
// The sector is built once, when the case list is made, and each call returns a copy.
std::function<Bytes()> bytes(
    std::size_t size, std::initializer_list<std::pair<std::size_t, std::string_view>> parts) {
    return [data = sector(size, parts)] { return data; };
}
std::function<Bytes()> bytes(
    std::initializer_list<std::pair<std::size_t, std::string_view>> parts) {
    // Without a size the data is one full 512-byte sector.
    return bytes(kSector, parts);
}

// Headers no tool here writes.
const std::string_view kTiffII("II*\0", 4);
// These views give their length explicitly because the bytes hold NULs, at which a view built from
// the bare literal would end.
const std::string_view kTiffMM("MM\0*", 4);
const std::string_view kNikonMark("\x01\x4A", 2);
const std::string_view kBitmapInfo("\x28\0\0\0", 4);
const std::string_view kPack("\0\0\x01\xBA", 4);
const std::string_view kSystem("\0\0\x01\xBB", 4);
const std::string_view kMinolta("\0MRM", 4);

struct Case {
    // Also the test's name, so it holds only letters, digits and underscores.
    const char* name;
    std::vector<Step> steps;  // classified in order by one detector
};

std::vector<Case> cases() {
    // A sector of filler only; in mdat_two_sectors_after_preview_is_new_movie it puts the mdat two
    // sectors after the preview.
    const auto filler = bytes({});
    const auto preview = bytes({{4, "pnot"}});
    const auto mdat = bytes({{4, "mdat"}});
    const auto jpeg = bytes({{0, "\xFF\xD8\xFF\xE0"}});
    // Patterns holding NULs use explicit-length string_views, and the dss literal is written as
    // two adjacent literals because a hex escape takes every hex digit after it and d is one. In
    // the movie-context cases a preview sector (pnot at 4 or PICT at 14) answers MOV and makes an
    // mdat or moov in the very next sector answer nothing; a filler sector, another type, another
    // mode or a photo mode answer in between ends that.
    return {
        // Pictures made by tools.
        {"jfif_jpeg", {{tool("jfif.jpg"), kPhoto, "JPG"}, {tool("jfif.jpg"), kVideo, ""}}},
        {"exif_little_endian_jpeg", {{tool("exif_ii.jpg"), kPhoto, "JPG"}}},
        {"exif_big_endian_jpeg", {{tool("exif_mm.jpg"), kPhoto, "JPG"}}},
        {"jpeg_without_app_segment_is_not_found", {{tool("bare.jpg"), kPhoto, ""}}},
        {"gif89a", {{tool("a.gif"), kPhoto, "GIF"}}},
        {"png", {{tool("a.png"), kPhoto, "PNG"}, {tool("a.png"), kVideo, ""}}},
        {"tiff_little_endian", {{tool("ii.tif"), kPhoto, "TIF"}}},
        {"tiff_big_endian", {{tool("mm.tif"), kPhoto, "TIF"}}},
        {"bmp_with_40_byte_info_header", {{tool("v3.bmp"), kPhoto, "BMP"}}},
        {"bmp_with_v5_info_header_is_not_found", {{tool("v5.bmp"), kPhoto, ""}}},
        // Sound and video made by tools.
        {"wav_is_a_photo_mode_type", {{tool("a.wav"), kPhoto, "WAV"}, {tool("a.wav"), kVideo, ""}}},
        {"mp3_with_id3v2_3_tag", {{tool("id3v23.mp3"), kPhoto, "MP3"}}},
        {"mp3_with_id3v2_4_tag_is_not_found", {{tool("id3v24.mp3"), kPhoto, ""}}},
        {"avi", {{tool("a.avi"), kVideo, "AVI"}, {tool("a.avi"), kPhoto, ""}}},
        {"mpeg1_program_stream", {{tool("mpeg1.mpg"), kVideo, "MPG"}}},
        {"mpeg2_pack_header_is_longer", {{tool("mpeg2.vob"), kVideo, ""}}},
        {"mp4_led_by_ftyp_is_not_found", {{tool("a.mp4"), kVideo, ""}}},
        {"mov_led_by_ftyp_is_not_found", {{tool("a.mov"), kVideo, ""}}},
        {"mov_starting_with_mdat", {{tool("mdat_first.mov"), kVideo, "MOV"}}},
        {"mov_starting_with_moov", {{tool("moov_first.mov"), kVideo, "MOV"}}},
        // Hand-built headers and the rules that combine patterns.
        {"jpeg_with_dqt_first",
         {{bytes({{0, std::string_view("\xFF\xD8\xFF\xDB\0\x84\0\x06", 8)}}), kPhoto, "JPG"}}},
        {"gif87a", {{bytes({{0, "GIF87a"}}), kPhoto, "GIF"}}},
        {"nef_little_endian", {{bytes({{0, kTiffII}, {238, kNikonMark}}), kPhoto, "NEF"}}},
        {"nef_big_endian", {{bytes({{0, kTiffMM}, {238, kNikonMark}}), kPhoto, "NEF"}}},
        {"nikon_mark_without_tiff_header", {{bytes({{238, kNikonMark}}), kPhoto, ""}}},
        {"bm_alone_is_no_bitmap", {{bytes({{0, "BM"}}), kPhoto, ""}}},
        {"bm_with_info_header", {{bytes({{0, "BM"}, {14, kBitmapInfo}}), kPhoto, "BMP"}}},
        {"riff_wave",
         {{bytes({{0, "RIFF"}, {8, "WAVEfmt"}}), kPhoto, "WAV"},
          {bytes({{0, "RIFF"}, {8, "WAVEfmt"}}), kVideo, ""}}},
        {"riff_without_avi", {{bytes({{0, "RIFF"}}), kVideo, ""}}},
        {"dss",
         {{bytes({{0,
                   "\x02"
                   "dss"}}),
           kPhoto, "DSS"},
          {bytes({{0,
                   "\x02"
                   "dss"}}),
           kVideo, ""}}},
        {"ms_voice", {{bytes({{0, "MS_VOICE"}}), kPhoto, "MSV"}}},
        {"crw",
         {{bytes({{0, std::string_view("II\x1A\0\0\0", 6)}, {6, "HEAPCCDR"}}), kPhoto, "CRW"}}},
        {"orf_big_endian", {{bytes({{0, "MMOR"}}), kPhoto, "ORF"}}},
        {"orf_little_endian", {{bytes({{0, "IIRS"}}), kPhoto, "ORF"}}},
        {"mrw", {{bytes({{0, kMinolta}}), kPhoto, "MRW"}}},
        {"raf",
         {{bytes({{0, "FUJIFILMCCD-RAW"}}), kPhoto, "RAF"}, {bytes({{0, "FUJI"}}), kVideo, ""}}},
        {"x3f", {{bytes({{0, "FOVb"}}), kPhoto, "X3F"}}},
        {"jfif_wins_over_tiff_header", {{bytes({{0, kTiffII}, {6, "JFIF"}}), kPhoto, "JPG"}}},
        {"mpeg_pack_with_system_header", {{bytes({{0, kPack}, {12, kSystem}}), kVideo, "MPG"}}},
        {"mpeg_pack_alone", {{bytes({{0, kPack}}), kVideo, ""}}},
        {"quicktime_moov",
         {{bytes({{4, "moov"}}), kVideo, "MOV"}, {bytes({{4, "moov"}}), kPhoto, ""}}},
        {"quicktime_pict_preview", {{bytes({{14, "PICT"}}), kVideo, "MOV"}}},
        {"other_modes_find_nothing", {{jpeg, 0, ""}, {jpeg, 3, ""}, {jpeg, -1, ""}, {mdat, 3, ""}}},
        // Short data: a pattern counts only when it lies wholly within the bytes available.
        {"no_bytes", {{bytes(0, {}), kPhoto, ""}, {bytes(0, {}), kVideo, ""}}},
        {"nef_mark_ending_the_data",
         {{bytes(240, {{0, kTiffII}, {238, kNikonMark}}), kPhoto, "NEF"}}},
        {"nef_mark_cut_short_leaves_tiff",
         {{bytes(239, {{0, kTiffII}, {238, kNikonMark}}), kPhoto, "TIF"}}},
        {"jfif_ending_the_data", {{bytes(10, {{6, "JFIF"}}), kPhoto, "JPG"}}},
        {"jfif_cut_short", {{bytes(9, {{6, "JFIF"}}), kPhoto, ""}}},
        {"exif_cut_short_falls_back_to_app1",
         {{bytes(13, {{0, "\xFF\xD8\xFF\xE1"}, {6, std::string_view("Exif\0\0II", 8)}}), kPhoto,
           "JPG"}}},
        {"exif_cut_short_without_app1",
         {{bytes(13, {{6, std::string_view("Exif\0\0II", 8)}}), kPhoto, ""}}},
        {"bitmap_info_header_ending_the_data",
         {{bytes(18, {{0, "BM"}, {14, kBitmapInfo}}), kPhoto, "BMP"}}},
        {"bitmap_info_header_cut_short", {{bytes(17, {{0, "BM"}, {14, kBitmapInfo}}), kPhoto, ""}}},
        {"raf_ending_the_data", {{bytes(4, {{0, "FUJI"}}), kPhoto, "RAF"}}},
        {"raf_cut_short", {{bytes(3, {{0, "FUJI"}}), kPhoto, ""}}},
        {"crw_cut_short", {{bytes(13, {{6, "HEAPCCDR"}}), kPhoto, ""}}},
        {"avi_ending_the_data", {{bytes(11, {{0, "RIFF"}, {8, "AVI"}}), kVideo, "AVI"}}},
        {"avi_cut_short", {{bytes(10, {{0, "RIFF"}, {8, "AVI"}}), kVideo, ""}}},
        {"mpeg_system_header_cut_short", {{bytes(15, {{0, kPack}, {12, kSystem}}), kVideo, ""}}},
        {"pict_ending_the_data", {{bytes(18, {{14, "PICT"}}), kVideo, "MOV"}}},
        {"pict_cut_short", {{bytes(17, {{14, "PICT"}}), kVideo, ""}}},
        // The movie context: an "mdat" or "moov" right after a preview atom is the same movie.
        {"mdat_after_preview_is_same_movie", {{preview, kVideo, "MOV"}, {mdat, kVideo, ""}}},
        {"moov_after_preview_is_same_movie",
         {{preview, kVideo, "MOV"}, {bytes({{4, "moov"}}), kVideo, ""}}},
        {"mdat_two_sectors_after_preview_is_new_movie",
         {{preview, kVideo, "MOV"}, {filler, kVideo, ""}, {mdat, kVideo, "MOV"}}},
        {"previews_in_a_row_keep_the_context",
         {{bytes({{14, "PICT"}}), kVideo, "MOV"}, {preview, kVideo, "MOV"}, {mdat, kVideo, ""}}},
        {"context_outlives_an_mdat_with_a_preview",
         {{preview, kVideo, "MOV"},
          {bytes({{4, "mdat"}, {14, "PICT"}}), kVideo, "MOV"},
          {mdat, kVideo, ""}}},
        {"mdat_without_preview_does_not_set_context",
         {{mdat, kVideo, "MOV"}, {mdat, kVideo, "MOV"}}},
        {"another_type_clears_the_context",
         {{preview, kVideo, "MOV"},
          {bytes({{0, "RIFF"}, {8, "AVI"}}), kVideo, "AVI"},
          {mdat, kVideo, "MOV"}}},
        {"a_photo_mode_answer_clears_the_context",
         {{preview, kVideo, "MOV"}, {jpeg, kPhoto, "JPG"}, {mdat, kVideo, "MOV"}}},
        {"another_mode_clears_the_context",
         {{preview, kVideo, "MOV"}, {preview, 3, ""}, {mdat, kVideo, "MOV"}}},
        {"mdat_in_photo_mode_clears_the_context",
         {{preview, kVideo, "MOV"}, {mdat, kPhoto, ""}, {mdat, kVideo, "MOV"}}},
    };
}

// Lets googletest print a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class ClassifyTest : public testing::TestWithParam<Case> {};

// One detector classifies all steps of a case in order, so what a step answers can depend on the
// steps before it.
TEST_P(ClassifyTest, SectorsGetTheirTypes) {
    TImageDetection detector;
    const Case& c = GetParam();
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
        const Step& step = c.steps[i];
        Bytes data;
        try {
            // A ToolMissing thrown here skips the rest of the case; steps already checked keep
            // their results.
            data = step.data();
        } catch (const ToolMissing& missing) {
            GTEST_SKIP() << missing.reason;
        }
        // EXPECT_EQ compares the std::string with the const char* by content, so an expected ""
        // checks for an empty type.
        EXPECT_EQ(detector.classify(i * kSector, data, step.mode).toStdString(), step.expected)
            << "sector " << i << " (" << data.size() << " bytes), mode " << step.mode;
    }
}

// cases() runs once when the suite is set up, and the generator makes each case's name its test
// name.
INSTANTIATE_TEST_SUITE_P(ImageDetection, ClassifyTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& param) {
                             return param.param.name;
                         });

// Random sectors of every length up to a sector: nothing is found and nothing outside the
// data is read (the sanitizer build watches every buffer at its exact size).
TEST(ImageDetection, RandomSectorsGiveNoHits) {
    // A fixed seed makes every run see the same sectors.
    std::mt19937 random(20240517);
    TImageDetection detector;
    for (int n = 0; n < 20000; ++n) {
        // The first 1000 buffers take lengths n % 520, 0 to 519, so every length up to and a
        // little past a sector is met (n = 515 gives 515 bytes, n = 520 gives 0); the rest are
        // full sectors.
        Bytes data(n < 1000 ? static_cast<std::size_t>(n % 520) : kSector);
        for (auto& b : data)
            b = static_cast<std::uint8_t>(random() >> 24);
        // Both modes run on one detector, so any context an answer leaves is carried into the next
        // call.
        for (const std::int32_t mode : {kPhoto, kVideo}) {
            const QString type =
                detector.classify(static_cast<std::uint64_t>(n) * kSector, data, mode);
            // ASSERT stops at the first hit, naming the sector and the type found.
            ASSERT_TRUE(type.isEmpty()) << "sector " << n << " gave " << type.toStdString();
        }
    }
}

// Another program's rules change what each scan finds; the defaults are the recovery program's.
TEST(ImageDetection, RulesChooseWhatEachScanFinds) {
    // What one sector gives from a detector with default rules and from one with the case's rules.
    struct RulesStep {
        Bytes data;
        std::int32_t mode;
        const char* withDefaults;
        const char* withRules;
    };
    struct RulesCase {
        const char* label;
        ImageDetectionRules rules;
        std::vector<RulesStep> steps;
    };
    // Each rule set changes one field from its default.
    ImageDetectionRules soundInVideo;
    soundInVideo.soundInVideoScan = true;
    ImageDetectionRules noPreview;
    noPreview.previewAtoms = false;
    const Bytes wav = sector(kSector, {{0, "RIFF"}, {8, "WAVEfmt"}});
    const Bytes mp3 = sector(kSector, {{0, "ID3\x03"}});
    const Bytes png = sector(kSector, {{0, "\x89PNG\r\n\x1A\n"}});
    const Bytes pnot = sector(kSector, {{4, "pnot"}});
    const Bytes mdat = sector(kSector, {{4, "mdat"}});
    // In the second case the default detector's pnot answer makes the next mdat part of the same
    // movie, while without preview atoms pnot gives nothing and that mdat starts a movie; the
    // third sector's mdat is MOV for both, as the context reaches only one sector.
    const std::vector<RulesCase> cases = {
        {"sounds are found by the video scan",
         soundInVideo,
         {{wav, kPhoto, "WAV", ""},
          {wav, kVideo, "", "WAV"},
          {mp3, kVideo, "", "MP3"},
          {png, kPhoto, "PNG", "PNG"}}},
        {"without preview atoms every movie atom starts a movie",
         noPreview,
         {{pnot, kVideo, "MOV", ""}, {mdat, kVideo, "", "MOV"}, {mdat, kVideo, "MOV", "MOV"}}},
    };
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.label);
        TImageDetection standard;
        // The first argument is left default-constructed, so only the rules differ from standard.
        TImageDetection other({}, c.rules);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const RulesStep& step = c.steps[i];
            EXPECT_EQ(standard.classify(i * kSector, step.data, step.mode).toStdString(),
                      step.withDefaults)
                << "step " << i;
            EXPECT_EQ(other.classify(i * kSector, step.data, step.mode).toStdString(),
                      step.withRules)
                << "step " << i;
        }
    }
}

// 31 patterns, none empty, each ending at or before byte 240 of the sector; the NEF mark at 238
// with its two bytes ends exactly there, which is why nef_mark_ending_the_data uses 240 bytes.
TEST(ImageDetection, TableHoldsAllPatternsWithinTheFirst240Bytes) {
    const auto table = imageSignatures();
    ASSERT_EQ(table.size(), 31u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_FALSE(table[i].bytes.empty()) << i;
        EXPECT_GE(table[i].offset, 0) << i;
        EXPECT_LE(table[i].offset + static_cast<std::int64_t>(table[i].bytes.size()), 240) << i;
        // Every type name is three characters long, as JPG or MOV.
        EXPECT_EQ(table[i].type.size(), 3) << i;
    }
}

TEST(ImageDetection, PatternTextParsing) {
    // A pattern is read in groups of four characters, two hex digits after the backslash and x, so
    // the first text gives four bytes; the notes on the other lines give the edge cases.
    const std::vector<std::pair<QString, Bytes>> texts = {
        {R"(\x4A\x46\x49\x46)", {0x4A, 0x46, 0x49, 0x46}},
        {R"(\xff\xD8)", {0xFF, 0xD8}},
        {R"(\xG1\x41)", {0x00, 0x41}},  // a character that is no hex digit makes the byte 0
        {R"(\x4)", {}},                 // too short for one group
        {R"(ab\x41)", {0x41}},          // the length is the text length divided by 4
        {R"(\x41\x4)", {0x41}},         // a last group cut short gives no byte
        {R"(\x41xxxx)", {0x41, 0x00}},  // groups missing behind the last "\x" are 0
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ(parseMagicPattern(text), expected) << text.toStdString();
}

// A path that does not exist gives the detector nothing to examine, and no new extension is
// suggested.
TEST(ImageDetection, FinishFileWithoutStructureKeepsTheName) {
    TImageDetection detector;
    detector.finishFile(QStringLiteral("/nonexistent/Raw00001.JPG"));
    EXPECT_TRUE(detector.newExtension().isEmpty());
}

}  // namespace
