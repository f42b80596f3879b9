#pragma once
// Files whose ends the scans of both recovery programs must find, made by real tools once per
// build (see BuildFixture.h):
// - "camera.jpg": a photo as a camera writes it (ImageMagick, then exiftool): Exif first, with a
//   JPEG thumbnail inside the APP1 segment that starts on a 512-byte boundary of the file;
// - "header.jpg": the start of image and APP1 segment of such a photo, cut where the segment
//   ends, on a 512-byte boundary (a file right behind it starts on a sector of its own);
// - "picture.bmp": a 640 x 480 24-bit bitmap whose pixels hold, at the start of a sector, the
//   bytes of a transport stream with time stamps (a sync byte at 4, 196 and 388);
// - "movie.mp4" and "clip.avi": short movies (ffmpeg).

#include "support/BuildFixture.h"
#include "support/BuiltSuite.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

namespace fileendcards {

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The offset of the thumbnail (the second start of image) and the end of the APP1 segment of a
// JPEG that begins with one; nullopt for anything else.
struct Layout {
    qsizetype thumbnail = -1;
    qsizetype app1End = -1;
};
inline std::optional<Layout> layoutOf(const QByteArray& jpeg) {
    if (!jpeg.startsWith(QByteArray("\xFF\xD8\xFF\xE1", 4)) || jpeg.size() < 6)
        return std::nullopt;
    const auto length = static_cast<qsizetype>(static_cast<unsigned char>(jpeg[4]) << 8 |
                                               static_cast<unsigned char>(jpeg[5]));
    return Layout{jpeg.indexOf(QByteArray("\xFF\xD8\xFF", 3), 3), 4 + length};
}

// Writes the photo at `out` from the plain photo and thumbnail with camera tags, its image
// description as long as it takes for the wanted place (of layout) to fall on a 512-byte
// boundary. The reason when it cannot.
inline QString cameraPhoto(const QString& plain, const QString& thumbnail, const QString& out,
                           qsizetype Layout::*place) {
    int description = 16;
    QString log;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!QFile::remove(out) && QFile::exists(out))
            return "cannot replace " + out;
        if (!QFile::copy(plain, out))
            return "cannot copy " + plain;
        if (!runTool("exiftool",
                     {"-q", "-overwrite_original", "-JFIF:all=", "-Make=Canon",
                      "-Model=Canon EOS 5D", "-DateTimeOriginal=2026:06:01 10:00:00",
                      "-ImageDescription=" + QString(description, QLatin1Char('d')),
                      "-ThumbnailImage<=" + thumbnail, out},
                     &log))
            return log;
        const std::optional<Layout> layout = layoutOf(readBytes(out));
        if (!layout || (*layout).*place <= 0)
            return "exiftool wrote no thumbnail into the APP1 segment of " + out;
        const qsizetype misses = (*layout).*place % 512;
        if (misses == 0)
            return {};
        description += static_cast<int>(512 - misses);
    }
    return "the thumbnail of " + out + " does not come to a 512-byte boundary";
}

inline BuiltFixture makeFileEndCards() {
    const QString recipe = QStringLiteral(
        "convert plasma 1024x768 seed 7, 160x120 seed 8; exiftool Canon thumbnail; cut header;"
        " bmp 640x480 with sync bytes at sector 100; ffmpeg testsrc mp4 1s, mjpeg avi 1s");
    if (const QString tool = missingTool({"convert", "exiftool", "ffmpeg"}); !tool.isEmpty())
        return {{}, tool + " is not installed", true};
    return buildFixture("file-ends", recipe, [](const QString& dir) -> QString {
        QString log;
        const auto run = [&](const QString& tool, const QStringList& args) {
            return runTool(tool, args, &log, dir);
        };
        if (!run("convert", {"-seed", "7", "-size", "1024x768", "plasma:fractal", "-quality", "92",
                             "plain.jpg"}) ||
            !run("convert",
                 {"-seed", "8", "-size", "160x120", "plasma:fractal", "thumbnail.jpg"}) ||
            !run("convert", {"-seed", "9", "-size", "640x480", "plasma:fractal", "-type",
                             "TrueColor", "BMP3:picture.bmp"}) ||
            !run("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=176x144:rate=25:duration=1", "-pix_fmt", "yuv420p", "movie.mp4"}) ||
            !run("ffmpeg",
                 {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc=size=176x144:rate=10:duration=1", "-c:v", "mjpeg", "clip.avi"}))
            return log;
        if (QString why = cameraPhoto(dir + "/plain.jpg", dir + "/thumbnail.jpg",
                                      dir + "/camera.jpg", &Layout::thumbnail);
            !why.isEmpty())
            return why;
        if (QString why = cameraPhoto(dir + "/plain.jpg", dir + "/thumbnail.jpg",
                                      dir + "/whole.jpg", &Layout::app1End);
            !why.isEmpty())
            return why;
        const QByteArray whole = readBytes(dir + "/whole.jpg");
        if (!writeBytes(dir + "/header.jpg", whole.left(layoutOf(whole)->app1End)))
            return "cannot write header.jpg";

        QByteArray bitmap = readBytes(dir + "/picture.bmp");
        if (bitmap.size() != 921654)
            return QString("picture.bmp has %1 bytes").arg(bitmap.size());
        for (const int at : {4, 196, 388})
            bitmap[100 * 512 + at] = 0x47;
        if (!writeBytes(dir + "/picture.bmp", bitmap))
            return "cannot write picture.bmp";
        return {};
    });
}

// A suite of tests over cards of these files, built once for the suite.
template <typename Base>
using CardsSuite = BuiltSuite<Base, makeFileEndCards>;

inline constexpr std::uint64_t kCardSector = 512;

// A card: the files from sector 16 on, each on the sector behind the one before, then 2 MiB of
// free space (zeros). The files as read (empty when one cannot be read) and their first sectors.
struct LaidCard {
    std::vector<std::uint8_t> bytes;
    std::vector<QByteArray> files;
    std::vector<std::uint64_t> starts;
};

// Lays out the fixture files named by the `file` of each entry.
template <typename Laid>
LaidCard layCard(const BuiltFixture& fixture, const std::vector<Laid>& laid) {
    LaidCard card;
    std::uint64_t sector = 16;
    for (const Laid& entry : laid) {
        card.files.push_back(readBytes(fixture.file(entry.file)));
        card.starts.push_back(sector);
        sector +=
            (static_cast<std::uint64_t>(card.files.back().size()) + kCardSector - 1) / kCardSector;
    }
    card.bytes.assign((sector + 4096) * kCardSector, 0);
    for (std::size_t i = 0; i < card.files.size(); ++i)
        std::copy(card.files[i].begin(), card.files[i].end(),
                  card.bytes.begin() + static_cast<std::ptrdiff_t>(card.starts[i] * kCardSector));
    return card;
}

// The file and behind it the rest of its last sector, as the card holds it (zeros): what an
// exact copy holds when it is cut at a sector's end.
inline QByteArray sectorRounded(QByteArray bytes) {
    const auto sector = static_cast<qsizetype>(kCardSector);
    return bytes.append(QByteArray((sector - bytes.size() % sector) % sector, '\0'));
}

}  // namespace fileendcards

}  // namespace testsupport
