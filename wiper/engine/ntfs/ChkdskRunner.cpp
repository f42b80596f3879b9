/*
 * ChkdskRunner finds the check program by name in its search folders and keeps the path once
 * found. RunChkdsk turns a drive letter into a device through the query and runs the program only
 * on an unmounted volume probed as NTFS. RunChkdskOnHeld does the same for a device path given
 * directly, without the mount test. One process-wide runner behind the free functions keeps the
 * program path and the success counters between calls.
 */
#include "wiper/engine/ntfs/ChkdskRunner.h"

#include "wiper/engine/WipeMessage.h"

#include "platform/base/GuiThreadCall.h"
#include "platform/desktop/Prompt.h"
#include "platform/devices/DriveMap.h"
#include "platform/devices/VolumeLabel.h"
#include "wiper/engine/ShowWin32Error.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cctype>
#include <cerrno>

namespace {}  // namespace

// The letter is upper-cased before lookup. An unknown letter gives ENODEV. A volume counts as
// mounted when its mount point is non-empty, and the file system is probed from the device path.
std::optional<ChkdskVolume> ChkdskVolumeOf(const platform::DriveMap& map, char letter, int& error) {
    const platform::DriveTarget* target =
        map.letter(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (!target) {
        error = ENODEV;
        return std::nullopt;
    }
    ChkdskVolume volume;
    volume.device = target->path;
    volume.mounted = !target->mountPoint.empty();
    volume.fileSystem = platform::probeFileSystemType(target->path);
    return volume;
}

ChkdskRunner::ChkdskRunner(ChkdskVolumeQuery query, QStringList searchDirs)
    : query_(std::move(query)), searchDirs_(std::move(searchDirs)) {}

bool ChkdskRunner::LoadChkdskEntry() {
    // A path once found is kept; an empty one is searched again on every call.
    if (program_.isEmpty())
        program_ = QStandardPaths::findExecutable(QString::fromLatin1(kChkdskProgram), searchDirs_);
    return !program_.isEmpty();
}

void ChkdskRunner::RunChkdsk(const char* letter) {
    if (!LoadChkdskEntry()) {
        ShowWipeMessage(QStringLiteral("Could not located FMIFS entry points.\n\n"));
        return;
    }
    // This default is what gets reported when no letter is given.
    int error = ENODEV;
    const std::optional<ChkdskVolume> volume =
        letter ? query_(*letter, error) : std::optional<ChkdskVolume>();
    if (!volume) {
        ShowWin32Error(QStringLiteral("Could not query volume"), static_cast<std::uint32_t>(error));
        return;
    }
    // ntfsfix repairs NTFS only, and only a volume nobody has mounted: anything else is a check
    // that cannot run, which is not reported.
    if (volume->mounted || volume->fileSystem != "ntfs")
        return;
    run(volume->device);
}

void ChkdskRunner::RunChkdskOnHeld(const QString& source) {
    if (!LoadChkdskEntry()) {
        ShowWipeMessage(QStringLiteral("Could not located FMIFS entry points.\n\n"));
        return;
    }
    const std::string device = QFile::encodeName(source).toStdString();
    if (platform::probeFileSystemType(device) == "ntfs")
        run(device);
}

// All three standard streams go to the null device, so the program can neither wait for input nor
// fill a pipe. The wait has no timeout. Only a normal exit with code 0 counts as success; anything
// else changes no counter and is not reported.
void ChkdskRunner::run(const std::string& device) {
    QProcess check;
    check.setProgram(program_);
    check.setArguments({QStringLiteral("-d"), QString::fromStdString(device)});
    check.setStandardInputFile(QProcess::nullDevice());
    check.setStandardOutputFile(QProcess::nullDevice());
    check.setStandardErrorFile(QProcess::nullDevice());
    check.start();
    if (!check.waitForFinished(-1))
        return;
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) {
        succeeded_ = true;
        ++succeededCount_;
    }
}

ChkdskRunner& programChkdsk() {
    // The function-local static is built on first use, and its initialization is thread-safe.
    static ChkdskRunner runner([](char letter, int& error) {
        return ChkdskVolumeOf(platform::systemDriveMap(), letter, error);
    });
    return runner;
}

void RunChkdsk(const char* letter) {
    programChkdsk().RunChkdsk(letter);
}

void RunChkdskOnHeld(const QString& source) {
    programChkdsk().RunChkdskOnHeld(source);
}
