// A scan in file mode with the shipped signature database: a card image holding files of many
// types, made by real tools at test time, each placed at a sector of its own. Every file is
// found at its sector with its type's extension, and where the type's header gives the size,
// with exactly its size.

#include "ScanFixture.h"
#include "recovery/engine/filsigdb.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

bool run(const QString& program, const QStringList& args, const QString& workDir) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

struct Sample {
    const char* file;     // made in the work folder
    const char* program;  // the tool that makes it (empty: written here)
    QStringList args;
    const char* extension;  // what the database must call it
    bool sized;             // the type's header gives the file's size
};

}  // namespace

class FileModeScan : public ScanFixture {};

TEST_F(FileModeScan, FindsEveryShippedTypeWithItsExtensionAndSize) {
    for (const char* tool : {"convert", "ffmpeg", "gzip", "bzip2", "tar"})
        if (QStandardPaths::findExecutable(tool).isEmpty())
            GTEST_SKIP() << tool << " is not installed";

    const QString work = path("work");
    QDir().mkpath(work);
    const QStringList tone = {"-hide_banner",
                              "-loglevel",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:duration=0.3"};
    const QStringList video = {"-hide_banner",
                               "-loglevel",
                               "error",
                               "-f",
                               "lavfi",
                               "-i",
                               "testsrc=size=64x48:rate=5:duration=0.4"};
    const std::vector<Sample> samples = {
        {"a.png", "convert", {"-size", "40x30", "gradient:red-blue", "a.png"}, "PNG", false},
        {"b.gif", "convert", {"-size", "40x30", "gradient:green-white", "b.gif"}, "GIF", false},
        {"c.bmp", "convert", {"-size", "40x30", "plasma:", "BMP3:c.bmp"}, "BMP", true},
        {"d.tif", "convert", {"-size", "40x30", "xc:orange", "d.tif"}, "TIF", false},
        {"e.jpg", "convert", {"-size", "40x30", "plasma:", "e.jpg"}, "JPG", false},
        {"f.pcx", "convert", {"-size", "40x30", "gradient:", "f.pcx"}, "PCX", false},
        {"g.psd", "convert", {"-size", "40x30", "xc:teal", "g.psd"}, "PSD", false},
        {"h.webp", "convert", {"-size", "40x30", "plasma:", "h.webp"}, "WEBP", true},
        {"i.wav", "ffmpeg", tone + QStringList{"i.wav"}, "WAV", true},
        {"j.flac", "ffmpeg", tone + QStringList{"j.flac"}, "FLAC", false},
        {"k.avi", "ffmpeg", video + QStringList{"-c:v", "mjpeg", "k.avi"}, "AVI", true},
        {"l.mkv", "ffmpeg", video + QStringList{"-c:v", "mjpeg", "l.mkv"}, "MKV", false},
        {"m.flv", "ffmpeg", video + QStringList{"-c:v", "flv", "m.flv"}, "FLV", false},
        {"n.mpg", "ffmpeg",
         video + QStringList{"-r", "25", "-c:v", "mpeg1video", "-f", "mpeg", "n.mpg"}, "MPG",
         false},
        {"o.au", "ffmpeg", tone + QStringList{"o.au"}, "AU", false},
        {"p.txt.gz", "gzip", {"-k", "-f", "p.txt"}, "GZ", false},
        {"p.txt.bz2", "bzip2", {"-k", "-f", "p.txt"}, "BZ2", false},
        {"q.tar", "tar", {"cf", "q.tar", "p.txt"}, "TAR", false},
        {"r.pdf", "", {}, "PDF", false},
        {"s.rtf", "", {}, "RTF", false},
    };

    // Text that the archivers compress, and the two documents written by hand.
    {
        QFile text(work + "/p.txt");
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        for (int i = 0; i < 200; ++i)
            text.write("Every file back, byte for byte.\n");
    }
    {
        QFile pdf(work + "/r.pdf");
        ASSERT_TRUE(pdf.open(QIODevice::WriteOnly));
        pdf.write(
            "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
            "trailer << /Root 1 0 R >>\n%%EOF\n");
        QFile rtf(work + "/s.rtf");
        ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
        rtf.write("{\\rtf1\\ansi Every file back.\\par}\n");
    }
    for (const Sample& s : samples) {
        if (*s.program == '\0')
            continue;
        ASSERT_TRUE(run(s.program, s.args, work)) << "could not make " << s.file;
    }

    // Lay the files out on a card image, each at a sector of its own, zeros between them.
    std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> pieces;
    std::vector<std::uint64_t> sectors;
    std::vector<std::uint64_t> sizes;
    std::uint64_t sector = 16;
    for (const Sample& s : samples) {
        const QByteArray bytes = readAll(work + "/" + s.file);
        ASSERT_FALSE(bytes.isEmpty()) << s.file;
        pieces.push_back({sector * kSector, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
        sectors.push_back(sector);
        sizes.push_back(static_cast<std::uint64_t>(bytes.size()));
        sector += (static_cast<std::uint64_t>(bytes.size()) + kSector - 1) / kSector + 8;
    }
    const QString image = writeImage("card.img", (sector + 64) * kSector, pieces);

    TFileSigDataBase db;
    db.fileName = QStringLiteral(TEMBRIX_BINARY_DIR "/bin/filsigdm.dat");
    ASSERT_TRUE(db.reload());
    db.buildIndex();
    host_.setFileSigDb(&db);

    auto device = openImage(image);
    device->mountFileSystem();
    device->fullScan(kFiles);

    std::map<std::uint64_t, const TRawFile*> found;
    for (TCustomFile* f : host_.files()) {
        const auto* raw = dynamic_cast<const TRawFile*>(f);
        ASSERT_NE(raw, nullptr);
        found[raw->startSector] = raw;
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(samples[i].file);
        auto it = found.find(sectors[i]);
        ASSERT_NE(it, found.end()) << "nothing found at sector " << sectors[i];
        const QString name = it->second->name;
        EXPECT_EQ(QFileInfo(name).suffix().toStdString(), samples[i].extension)
            << name.toStdString();
        if (samples[i].sized) {
            EXPECT_EQ(static_cast<std::uint64_t>(it->second->size), sizes[i]);
        }
    }
    EXPECT_GE(samples.size(), 15u);
}
