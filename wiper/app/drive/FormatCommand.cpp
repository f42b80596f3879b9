/*
 * Turns a format request into the program and argument list that formats the volume. It refuses,
 * with a resource-string error and no program, a source that is not an absolute path, a file
 * system other than "FAT", "FAT32" or "NTFS", and an allocation unit that is not a whole multiple
 * of the sector size. The source is always the last argument. FormatToolPath then finds that
 * program's full path, so the caller can run it without a shell.
 */
#include "wiper/app/drive/FormatCommand.h"

#include <QStandardPaths>

#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"
namespace {

// Below this size a "FAT" request becomes FAT12, at or above it FAT16; FAT32 ignores it. For
// example, 8 MiB gives -F 12 and exactly 16 MiB gives -F 16.
constexpr std::uint64_t kFat12Below = 16ull * 1024 * 1024;

}  // namespace

FormatCommand BuildFormatCommand(const FormatRequest& request) {
    FormatCommand command;
    if (!request.source.startsWith('/')) {
        command.error =
            skarvel::FormatResString(skarvel::res::IDS_FORMAT_NOT_A_SOURCE, {request.source});
        return command;
    }
    // Cut here to 11 characters as well, so a longer label is shortened, never refused.
    const QString label = request.label.left(11);
    const bool ntfs = request.fileSystem == QLatin1String("NTFS");
    const bool fat32 = request.fileSystem == QLatin1String("FAT32");
    if (!ntfs && !fat32 && request.fileSystem != QLatin1String("FAT")) {
        command.error =
            skarvel::FormatResString(skarvel::res::IDS_FORMAT_UNKNOWN_FS, {request.fileSystem});
        return command;
    }
    // Zero asks for the tool's default. With 512-byte sectors, 4096 passes (8 sectors), while 256
    // is below one sector and 1000 leaves a remainder, so both are refused.
    if (request.allocationBytes != 0 && (request.allocationBytes < request.sectorSize ||
                                         request.allocationBytes % request.sectorSize != 0)) {
        command.error = skarvel::FormatResString(skarvel::res::IDS_FORMAT_UNIT_MISFIT,
                                                 {request.allocationBytes, request.sectorSize});
        return command;
    }
    if (ntfs) {
        command.program = QStringLiteral("mkntfs");
        command.args << QStringLiteral("-F") << QStringLiteral("-q");
        if (request.quick)
            command.args << QStringLiteral("-Q");
        command.args << QStringLiteral("-s") << QString::number(request.sectorSize);
        if (request.allocationBytes != 0)
            command.args << QStringLiteral("-c") << QString::number(request.allocationBytes);
        if (!label.isEmpty())
            command.args << QStringLiteral("-L") << label;
    } else {
        command.program = QStringLiteral("mkfs.fat");
        command.args << QStringLiteral("-F")
                     << (fat32                               ? QStringLiteral("32")
                         : request.volumeBytes < kFat12Below ? QStringLiteral("12")
                                                             : QStringLiteral("16"));
        command.args << QStringLiteral("-S") << QString::number(request.sectorSize);
        // mkfs.fat's -S takes bytes per sector, but -s takes sectors per cluster, hence the
        // division: 4096 / 512 gives 8.
        if (request.allocationBytes != 0)
            command.args << QStringLiteral("-s")
                         << QString::number(request.allocationBytes / request.sectorSize);
        // For FAT, a full format adds mkfs.fat's bad-block check (-c) and quick leaves it out;
        // this is the reverse of mkntfs, where quick adds -Q.
        if (!request.quick)
            command.args << QStringLiteral("-c");
        if (!label.isEmpty())
            command.args << QStringLiteral("-n") << label.toUpper();
    }
    command.args << request.source;
    return command;
}

QString FormatToolPath(const QString& program) {
    return QStandardPaths::findExecutable(
        program, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin"),
                  QStringLiteral("/bin")});
}
