// Throughput of signature matching: findSignature on every 512-byte sector of 256 MiB of
// pseudo-random data, each with up to 64 sectors of data behind it, as the full scan calls it.
// Then the time a database whose patterns lie two gigabytes out takes to load and index (the
// index must not walk every position up to those offsets).
// Usage: sigbench [DATABASE]   (default: filsigdm.dat beside this program)

#include "carving/SigDbWriter.h"
#include "carving/filsigdb.h"
#include "platform/desktop/Prompt.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

namespace {

sigdb::PartSpec farPart(std::int32_t offset, std::string_view pattern) {
    return sigdb::PartSpec{std::vector<std::uint8_t>(pattern.begin(), pattern.end()), offset};
}

sigdb::RecordSpec farRecord(std::string extension, std::vector<sigdb::PartSpec> parts) {
    sigdb::RecordSpec r;
    r.extension = std::move(extension);
    for (std::size_t i = 0; i < parts.size() && i < r.parts.size(); ++i)
        r.parts[i] = std::move(parts[i]);
    return r;
}

// Loads and indexes four records, three with patterns 0x7FFFFF00 bytes out; false on failure.
bool benchFarOffsets() {
    const std::vector<sigdb::RecordSpec> records = {
        farRecord("F1", {farPart(0x7FFFFF00, "AAAA")}),
        farRecord("F2", {farPart(0x7FFFFF00, "AAAB")}),
        farRecord("F3", {farPart(0, "A"), farPart(0x7FFFFF00, "AAAA")}),
        farRecord("N", {farPart(0, "A")})};
    QTemporaryDir dir;
    QFile file(dir.filePath("far.dat"));
    const std::vector<std::uint8_t> bytes = sigdb::encodeDatabase(records);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()))
        return false;
    file.close();
    const auto start = std::chrono::steady_clock::now();
    TFileSigDataBase db;
    if (!db.load(file.fileName()))
        return false;
    db.buildIndex();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("far offsets: %zu records loaded and indexed in %.3f s\n",
                db.indexedRecords().size(), seconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString path = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                  : QCoreApplication::applicationDirPath() + "/filsigdm.dat";
    TFileSigDataBase db;
    db.fileName = path;
    if (!db.reload())
        return 1;
    db.buildIndex();

    constexpr std::size_t kSector = 512;
    constexpr std::size_t kLookAhead = 64 * kSector;
    constexpr std::size_t kTotal = std::size_t{256} << 20;
    std::vector<std::uint8_t> data(kTotal + kLookAhead);
    std::mt19937_64 random(20240611);
    for (std::size_t i = 0; i + 8 <= data.size(); i += 8) {
        const std::uint64_t v = random();
        for (int k = 0; k < 8; ++k)
            data[i + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(v >> (8 * k));
    }

    std::size_t hits = 0;
    std::int64_t sizes = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < kTotal; at += kSector) {
        std::int32_t size = 0;
        const std::span<const std::uint8_t> window(data.data() + at, kLookAhead);
        if (db.findSignature(window, size) != nullptr)
            ++hits;
        sizes += size;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("records %d, groups %zu, sectors %zu, hits %zu (size sum %lld)\n", db.count(),
                db.indexGroups().size(), kTotal / kSector, hits, static_cast<long long>(sizes));
    std::printf("findSignature: %.1f MB/s (%.3f s for 256 MiB)\n",
                static_cast<double>(kTotal) / 1e6 / seconds, seconds);
    return benchFarOffsets() ? 0 : 1;
}
