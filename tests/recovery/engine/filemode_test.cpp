// A scan in file mode with the shipped signature database over a card image that holds one file
// of every type real tools make (ImageMagick, ffmpeg, archivers, gsf, sqlite, dpkg-deb) plus a
// camera raw file built here, each at a sector of its own. Every file must be found exactly
// once, at its first sector, with its type's extension, and whole: no found file may start
// inside it, and where the type defines its end the recovered copy is byte-equal to it.

#include "ScanFixture.h"
#include "carving/filsigdb.h"
#include "support/BuildFixture.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <map>
#include <memory>

namespace {

struct Sample {
    const char* file;       // made in the fixture folder
    const char* program;    // the tool that makes it; empty: written by the test
    QStringList args;       // run in the fixture folder
    const char* extension;  // what the database must call it
    bool definedEnd;        // the copy must be exactly the file (header size or structure)
};

// ffmpeg makes every file of one source in one run: the program names the source, the
// arguments are the output's options and name.
const std::map<QString, QStringList> kSources = {
    {"tone", {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.5"}},
    {"clip", {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1"}},
    {"movie",
     {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=2", "-f", "lavfi", "-i",
      "sine=frequency=330:duration=2"}},
};

const std::vector<Sample>& samples() {
    static const std::vector<Sample> table = {
        // Pictures.
        {"a.png", "convert", {"-size", "40x30", "gradient:red-blue", "a.png"}, "PNG", false},
        {"b.gif", "convert", {"-size", "40x30", "gradient:green-white", "b.gif"}, "GIF", false},
        {"c.bmp", "convert", {"-size", "40x30", "plasma:", "BMP3:c.bmp"}, "BMP", true},
        {"d.tif", "convert", {"-size", "40x30", "xc:orange", "d.tif"}, "TIF", true},
        {"d2.tif",
         "convert",
         {"-size", "40x30", "plasma:", "-define", "tiff:endian=msb", "d2.tif"},
         "TIF",
         true},
        {"e.jpg", "convert", {"-size", "64x48", "plasma:", "e.jpg"}, "JPG", false},
        {"f.pcx", "convert", {"-size", "40x30", "gradient:", "f.pcx"}, "PCX", false},
        {"g.psd", "convert", {"-size", "40x30", "xc:teal", "g.psd"}, "PSD", false},
        {"h.webp", "convert", {"-size", "40x30", "plasma:", "h.webp"}, "WEBP", true},
        {"i.jp2", "convert", {"-size", "40x30", "plasma:", "i.jp2"}, "JP2", false},
        {"raw.cr2", "", {}, "CR2", true},
        // Sound.
        {"j.wav", "tone", {"j.wav"}, "WAV", true},
        {"k.flac", "tone", {"k.flac"}, "FLAC", false},
        {"l.ogg", "tone", {"l.ogg"}, "OGG", false},
        {"m.m4a", "tone", {"m.m4a"}, "M4A", true},
        {"n.aif", "tone", {"n.aif"}, "AIF", false},
        {"o.wv", "tone", {"o.wv"}, "WV", false},
        {"p.au", "tone", {"p.au"}, "AU", false},
        {"q.mp3", "tone", {"q.mp3"}, "MP3", false},
        {"r.wma", "tone", {"r.wma"}, "WMV", false},
        // Video: the MPEG program streams in the layouts ffmpeg writes (MPEG-1 pack headers with
        // one system header; MPEG-2 packs with a system header in every navigation pack), and
        // the elementary video stream whose sequence header repeats before every picture group.
        {"s1.mpg",
         "movie",
         {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg", "s1.mpg"},
         "MPG",
         false},
        {"s2.vob",
         "movie",
         {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob", "s2.vob"},
         "MPG",
         false},
        {"s3.mpg",
         "movie",
         {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "dvd", "s3.mpg"},
         "MPG",
         false},
        {"s4.mpg",
         "movie",
         {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "vcd", "s4.mpg"},
         "MPG",
         false},
        {"s5.m2v",
         "movie",
         {"-an", "-c:v", "mpeg2video", "-g", "5", "-f", "mpeg2video", "s5.m2v"},
         "MPG",
         false},
        {"t.avi", "clip", {"-c:v", "mjpeg", "t.avi"}, "AVI", true},
        {"u.mkv", "clip", {"-c:v", "mjpeg", "u.mkv"}, "MKV", false},
        {"v.flv", "clip", {"-c:v", "flv", "v.flv"}, "FLV", false},
        {"w.mp4", "movie", {"-c:v", "mpeg4", "w.mp4"}, "MP4", true},
        {"x.mov", "movie", {"-c:v", "mpeg4", "x.mov"}, "MOV", true},
        {"y.m4v", "clip", {"-c:v", "mpeg4", "y.m4v"}, "M4V", true},
        {"z.3gp", "movie", {"-c:v", "mpeg4", "-c:a", "aac", "z.3gp"}, "3GP", true},
        {"z2.3g2", "movie", {"-c:v", "mpeg4", "-c:a", "aac", "z2.3g2"}, "3G2", true},
        {"aa.ts", "movie", {"-c:v", "mpeg2video", "-c:a", "mp2", "aa.ts"}, "TS", false},
        {"ab.m2ts", "movie", {"-c:v", "mpeg2video", "-c:a", "mp2", "ab.m2ts"}, "MTS", false},
        {"ac.wmv", "clip", {"ac.wmv"}, "WMV", false},
        {"ad.rm", "clip", {"ad.rm"}, "RM", false},
        {"ae.swf", "clip", {"ae.swf"}, "SWF", true},
        // Archives and documents.
        {"p.txt.gz", "gzip", {"-k", "-f", "p.txt"}, "GZ", false},
        {"p.txt.bz2", "bzip2", {"-k", "-f", "p.txt"}, "BZ2", false},
        {"p.txt.xz", "xz", {"-k", "-f", "p.txt"}, "XZ", false},
        {"p.txt.zst", "zstd", {"-q", "-k", "-f", "p.txt"}, "ZST", false},
        {"q.tar", "tar", {"cf", "q.tar", "p.txt"}, "TAR", false},
        {"r.zip", "gsf", {"createzip", "r.zip", "docs"}, "ZIP", false},
        {"s.ole", "gsf", {"createole", "s.ole", "docs"}, "MOF", false},
        {"t.db",
         "sqlite3",
         {"t.db", "create table t(a); insert into t values('every file back');"},
         "DB",
         false},
        {"u.deb",
         "dpkg-deb",
         {"--root-owner-group", "-Zgzip", "--build", "pkg", "u.deb"},
         "DEB",
         false},
        {"v.pdf", "", {}, "PDF", false},
        {"w.rtf", "", {}, "RTF", false},
    };
    return table;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

void putU16(QByteArray& b, int at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
void putU32(QByteArray& b, int at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// A minimal Canon raw file of version 2: the TIFF header with "CR", version 2 and the offset of
// the raw directory; directory 0 with the preview JPEG as its strip and an EXIF directory,
// directory 1 with the thumbnail JPEG, then the raw directory whose strip (lossless JPEG data,
// which begins like any JPEG) starts on a sector boundary and ends the file.
QByteArray canonRaw(const QByteArray& preview) {
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    constexpr int kPreviewAt = 1024;  // on a sector boundary, as a camera may place it
    const int thumbAt = kPreviewAt + static_cast<int>(preview.size()) + 3;
    const int rawAt = ((thumbAt + static_cast<int>(preview.size()) + 511) / 512 + 2) * 512;
    constexpr int kRawLength = 40000;
    QByteArray b(rawAt + kRawLength, '\0');
    b[0] = 'I';
    b[1] = 'I';
    putU16(b, 2, 42);
    putU32(b, 4, 16);
    b[8] = 'C';
    b[9] = 'R';
    b[10] = 2;
    constexpr int kIfd0 = 16, kExif = 200, kIfd1 = 300, kRawIfd = 400;
    putU32(b, 12, kRawIfd);
    const auto writeIfd = [&b](int at, const std::vector<Entry>& entries, std::uint32_t next) {
        putU16(b, at, static_cast<std::uint16_t>(entries.size()));
        int p = at + 2;
        for (const Entry& e : entries) {
            putU16(b, p, e.tag);
            putU16(b, p + 2, e.type);
            putU32(b, p + 4, e.count);
            putU32(b, p + 8, e.value);
            p += 12;
        }
        putU32(b, p, next);
    };
    const auto len = static_cast<std::uint32_t>(preview.size());
    writeIfd(kIfd0,
             {{256, 3, 1, 64},
              {257, 3, 1, 48},
              {259, 3, 1, 6},
              {271, 2, 4, 0x006E6143},  // "Can" inline
              {273, 4, 1, kPreviewAt},
              {279, 4, 1, len},
              {34665, 4, 1, kExif}},
             kIfd1);
    writeIfd(kExif, {{36864, 7, 4, 0x31323230}}, 0);  // "0221"
    writeIfd(kIfd1,
             {{259, 3, 1, 6}, {513, 4, 1, static_cast<std::uint32_t>(thumbAt)}, {514, 4, 1, len}},
             kRawIfd);
    writeIfd(kRawIfd,
             {{259, 3, 1, 6},
              {273, 4, 1, static_cast<std::uint32_t>(rawAt)},
              {279, 4, 1, kRawLength},
              {50648, 3, 1, 0},
              {50656, 3, 1, 1}},
             0);
    b.replace(kPreviewAt, preview.size(), preview);
    b.replace(thumbAt, preview.size(), preview);
    // Lossless JPEG: start of image, a Huffman table, then data that never repeats a marker.
    const char start[] = {'\xFF', '\xD8', '\xFF', '\xC4', '\x00', '\x14'};
    b.replace(rawAt, sizeof start, QByteArray(start, sizeof start));
    std::uint32_t x = 12345;
    for (int k = rawAt + 6; k < rawAt + kRawLength - 2; ++k) {
        x = x * 1103515245u + 12345u;
        b[k] = static_cast<char>((x >> 16) & 0x7F);
    }
    b[rawAt + kRawLength - 2] = '\xFF';
    b[rawAt + kRawLength - 1] = '\xD9';
    return b;
}

}  // namespace

class FileModeScan : public ScanFixture {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"convert", "ffmpeg", "gzip", "bzip2", "xz", "zstd", "tar", "gsf",
                                 "sqlite3", "dpkg-deb"})
            if (testsupport::findTool(tool).isEmpty()) {
                skipReason_ = new std::string(std::string(tool) + " is not installed");
                return;
            }
        // Made once per build; the recipe names every tool run.
        QString recipe;
        for (const Sample& sample : samples())
            recipe += QString::fromLatin1(sample.file) + ' ' + QString::fromLatin1(sample.program) +
                      ' ' + sample.args.join(' ') + '\n';
        for (const auto& [source, args] : kSources)
            recipe += source + ' ' + args.join(' ') + '\n';
        const testsupport::BuiltFixture made =
            testsupport::buildFixture("filemode", recipe, [](const QString& work) {
                QString failure;
                QDir(work).mkpath("docs");
                QDir(work).mkpath("pkg/DEBIAN");
                QDir(work).mkpath("pkg/usr/share/doc/every-file-back");
                QByteArray text;
                for (int i = 0; i < 200; ++i)
                    text += "Every file back, byte for byte.\n";
                bool ok =
                    writeFile(work + "/p.txt", text) && writeFile(work + "/docs/a.txt", text) &&
                    writeFile(work + "/pkg/usr/share/doc/every-file-back/notes", text) &&
                    writeFile(work + "/pkg/DEBIAN/control",
                              "Package: every-file-back\nVersion: 1.0\nArchitecture: all\n"
                              "Maintainer: Test <test@example.org>\nDescription: fixture\n") &&
                    writeFile(work + "/v.pdf",
                              "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                              "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                              "trailer << /Root 1 0 R >>\n%%EOF\n") &&
                    writeFile(work + "/w.rtf", "{\\rtf1\\ansi Every file back.\\par}\n");
                // The tools run side by side; the camera raw file waits for the JPEG it carries.
                std::vector<std::unique_ptr<QProcess>> running;
                const auto start = [&](const QString& program, const QStringList& args) {
                    auto p = std::make_unique<QProcess>();
                    p->setWorkingDirectory(work);
                    p->setProcessChannelMode(QProcess::MergedChannels);
                    p->start(program, args);
                    running.push_back(std::move(p));
                };
                std::map<QString, QStringList> ffmpegRuns;
                for (const Sample& s : samples()) {
                    const QString program = QString::fromLatin1(s.program);
                    if (kSources.count(program) != 0)
                        ffmpegRuns[program] += s.args;
                    else if (!program.isEmpty())
                        start(program, s.args);
                }
                for (const auto& [source, outputs] : ffmpegRuns)
                    start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} +
                                        kSources.at(source) + outputs);
                for (std::size_t i = 0; i < running.size(); ++i) {
                    QProcess& p = *running[i];
                    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
                        p.exitCode() != 0) {
                        ok = false;
                        failure += p.program() + " " + p.arguments().join(' ') + ": " +
                                   QString::fromLocal8Bit(p.readAll()) + "\n";
                    }
                }
                ok = ok && writeFile(work + "/raw.cr2", canonRaw(readAll(work + "/e.jpg")));
                if (!ok && failure.isEmpty())
                    failure = QStringLiteral("could not write the fixture files");
                return failure;
            });
        folder_ = made.dir;
        failure_ = made.error;
    }
    static void TearDownTestSuite() {
        delete skipReason_;
        skipReason_ = nullptr;
    }
    void SetUp() override {
        ScanFixture::SetUp();
        if (skipReason_ != nullptr)
            GTEST_SKIP() << *skipReason_;
        ASSERT_TRUE(failure_.isEmpty()) << failure_.toStdString();
    }
    struct Placed {
        QByteArray bytes;
        std::string label;
        const char* extension;
        bool definedEnd;
        bool whole = true;  // false: only found at its start and no longer than it is
    };
    Placed placed(const char* name) const {
        for (const Sample& s : samples())
            if (std::string_view(s.file) == name)
                return Placed{readAll(fixture(name)), name, s.extension, s.definedEnd};
        return Placed{};
    }

    // Lays the files out on a card image one after the other, each at a sector of its own with
    // `gap` sectors of zeros behind it, scans it in file mode with the shipped database, and
    // checks each file: found at its first sector with its extension, no other file starting
    // inside it, its copy byte-equal (defined end) or holding it whole from its first byte.
    void scanAndCheck(const std::vector<Placed>& files, std::uint64_t gap) {
        std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
        std::vector<std::uint64_t> firstSector;
        std::uint64_t sector = 16;
        for (const Placed& f : files) {
            ASSERT_FALSE(f.bytes.isEmpty()) << f.label;
            pieces.push_back(
                {sector * kSector, std::vector<std::uint8_t>(f.bytes.begin(), f.bytes.end())});
            firstSector.push_back(sector);
            sector += (static_cast<std::uint64_t>(f.bytes.size()) + kSector - 1) / kSector + gap;
        }
        const QString image = writeImage("card.img", (sector + 64) * kSector, pieces);

        TFileSigDataBase db;
        ASSERT_TRUE(useBuildSignatures(db));
        auto device = openImage(image);
        device->mountFileSystem();
        device->fullScan(kFiles);

        std::map<std::uint64_t, TRawFile*> found;
        for (TCustomFile* f : host_.files()) {
            auto* raw = dynamic_cast<TRawFile*>(f);
            ASSERT_NE(raw, nullptr);
            found[raw->startSector] = raw;
        }
        const QString copies = path("copies");
        ASSERT_TRUE(QDir().mkpath(copies));
        for (std::size_t i = 0; i < files.size(); ++i) {
            const Placed& f = files[i];
            SCOPED_TRACE(f.label);
            const auto size = static_cast<std::uint64_t>(f.bytes.size());
            const std::uint64_t lastSector = firstSector[i] + (size - 1) / kSector;
            auto it = found.find(firstSector[i]);
            ASSERT_NE(it, found.end()) << "nothing found at sector " << firstSector[i];
            TRawFile& file = *it->second;
            EXPECT_EQ(QFileInfo(file.name).suffix().toStdString(), f.extension)
                << file.name.toStdString();
            if (!f.whole) {
                EXPECT_LE(static_cast<std::uint64_t>(file.size), size);
                continue;
            }
            for (auto inner = std::next(it); inner != found.end() && inner->first <= lastSector;
                 ++inner)
                ADD_FAILURE() << "a second file " << inner->second->name.toStdString()
                              << " starts inside it, at sector " << inner->first - firstSector[i]
                              << " of it";

            ASSERT_TRUE(file.saveTo(copies + "/", nullptr));
            const QByteArray copy = readAll(copies + "/" + file.name);
            if (f.definedEnd)
                EXPECT_TRUE(copy == f.bytes)
                    << "copy of " << copy.size() << " bytes, file of " << size;
            else
                EXPECT_TRUE(copy.startsWith(f.bytes))
                    << "copy of " << copy.size() << " bytes does not hold the file of " << size;
        }
    }

    static QString fixture(const char* name) { return folder_ + '/' + QString::fromLatin1(name); }

    static inline QString folder_;
    static inline std::string* skipReason_ = nullptr;
    static inline QString failure_;
};

TEST_F(FileModeScan, EveryShippedTypeIsFoundOnceAtItsStartAndWhole) {
    std::vector<Placed> files;
    for (const Sample& s : samples())
        files.push_back(placed(s.file));
    scanAndCheck(files, 4);
}

TEST_F(FileModeScan, StreamsThatFollowEachOtherWithoutAGapAreSeparateFiles) {
    // A camera raw file whose raw directory claims a strip of 2 GiB: the length is not
    // believed, so the file ends where the next one begins, and that one is still found.
    Placed boastful = placed("raw.cr2");
    boastful.label = "raw.cr2 claiming 2 GiB";
    boastful.whole = false;
    const int rawIfd = 400;
    const int lengthValue = rawIfd + 2 + 2 * 12 + 8;  // the third entry: strip byte count
    ASSERT_EQ(static_cast<unsigned char>(boastful.bytes[rawIfd + 2 + 2 * 12]), 279 & 0xFF);
    boastful.bytes[lengthValue + 3] = 0x7F;

    // Each pair back to back: a new program stream starts its clock again; a video stream
    // behind a program stream is where the packs end.
    const std::vector<std::vector<const char*>> pairs = {
        {"s1.mpg", "s1.mpg"}, {"s2.vob", "s3.mpg"}, {"s4.mpg", "s2.vob"}, {"s3.mpg", "s5.m2v"}};
    for (const auto& pair : pairs) {
        SCOPED_TRACE(std::string(pair[0]) + " then " + pair[1]);
        host_.clear();
        scanAndCheck({placed(pair[0]), placed(pair[1])}, 0);
    }
    host_.clear();
    scanAndCheck({boastful, placed("e.jpg")}, 0);
}

namespace {

std::uint32_t be32(const QByteArray& b, qsizetype at) {
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k)
        v = v << 8 | static_cast<unsigned char>(b[at + k]);
    return v;
}
void putBe32(QByteArray& b, qsizetype at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<char>((v >> (8 * (3 - k))) & 0xFF);
}

// The movie with its media data atom moved to the second sector, as writers that align their
// media data do: a "free" atom behind the file type atom fills the rest of the first sector
// and every chunk offset moves with the data, so the file stays playable.
QByteArray withMediaDataOnSector(QByteArray movie) {
    const qsizetype mediaData = movie.indexOf("mdat") - 4;
    const qsizetype fileType = be32(movie, 0);
    if (mediaData < fileType || mediaData + 8 > static_cast<qsizetype>(kSector))
        return {};
    const auto grow = static_cast<std::uint32_t>(kSector - static_cast<std::uint64_t>(mediaData));
    QByteArray free(static_cast<qsizetype>(grow), '\0');
    putBe32(free, 0, grow);
    free.replace(4, 4, "free");
    movie.insert(fileType, free);
    for (qsizetype at = movie.indexOf("stco"); at > 0; at = movie.indexOf("stco", at + 4)) {
        const std::uint32_t entries = be32(movie, at + 8);
        for (std::uint32_t e = 0; e < entries; ++e)
            putBe32(movie, at + 12 + 4 * e, be32(movie, at + 12 + 4 * e) + grow);
    }
    return movie;
}

}  // namespace

TEST_F(FileModeScan, AtomsOnASectorInsideAMovieOpenNoNewFile) {
    // The media data atom matches the "mdat" record at the movie's second sector; a second
    // movie right behind the first begins with its file type atom and is a file of its own.
    for (const char* name : {"w.mp4", "x.mov"}) {
        SCOPED_TRACE(name);
        Placed movie = placed(name);
        movie.bytes = withMediaDataOnSector(movie.bytes);
        ASSERT_FALSE(movie.bytes.isEmpty()) << "unexpected atom layout";
        ASSERT_EQ(movie.bytes.mid(kSector + 4, 4), "mdat");
        host_.clear();
        scanAndCheck({movie, movie}, 0);
    }
}
