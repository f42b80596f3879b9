// The free-space wipe of CWipeEngine: the request on the GUI thread, the fill of the free space
// with fill files on the worker, their deletion, the metadata clean-up of the volume and the end
// message with the certificate.
#include "wiper/engine/CWipeEngine.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/base/Saturating.h"
#include "platform/base/SystemErrorText.h"
#include "platform/devices/MediumIdentity.h"
#include "platform/devices/MountInfo.h"
#include "platform/devices/RemovableVolumes.h"
#include "platform/devices/VolumeLock.h"
#include "wiper/engine/LeftFillFolder.h"
#include "wiper/engine/WipeMessage.h"
#include "wiper/engine/fat/FatConsistency.h"
#include "wiper/engine/fat/FatVolumeAccess.h"
#include "wiper/engine/files/PathParts.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/passes/FillWipeFile.h"
#include "wiper/engine/volumes/FileSystemName.h"
#include "wiper/engine/volumes/MediumUseText.h"
#include "wiper/engine/volumes/VolumeCapacity.h"
#include "wiper/engine/volumes/VolumeSourceFlush.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace res = skarvel::res;

namespace {

constexpr std::uint64_t kMegabyte = 1048576;
constexpr const char* kFillFolderName = "WipeSpace";

// Controls of the progress window hidden once the fill is over, and the one shown then (each
// only when the window has it). The elapsed time (1039) stays: its caption stays too, and the
// clean-up takes its time as well.
constexpr int kHiddenAfterFill[] = {1061, 1062, 1040, 1031};
constexpr int kShownAfterFill = 1063;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// The root without its final slash ("/" stays).
QString trimmedRoot(const QString& root) {
    QString trimmed = root;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    return trimmed;
}

// True when a volume is mounted at the folder again and answers: the clean-up locks the volume
// (unmounts it) and must give it back before the wipe may be called complete.
bool mountedAt(const QString& mountPoint) {
    if (mountPoint.isEmpty())
        return true;
    const std::string folder = native(mountPoint).toStdString();
    const std::vector<platform::MountEntry> mounts = platform::readMountInfo();
    const bool listed = std::any_of(mounts.begin(), mounts.end(),
                                    [&](const auto& entry) { return entry.mountPoint == folder; });
    struct statvfs info {};
    return listed && ::statvfs(folder.c_str(), &info) == 0;
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

// A full volume ends a fill file: not a failure of the fill by itself.
bool isFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// The volume is no longer there (its FUSE daemon ended, its device went): the fill ends.
bool isGone(int error) {
    return error == ENOTCONN || error == ENODEV || error == ENXIO;
}

// The device number of the volume mounted at root; nothing when it cannot be asked.
std::optional<dev_t> deviceOf(const QString& root, int& error) {
    struct stat info {};
    if (::stat(native(root).constData(), &info) != 0) {
        error = errno;
        return std::nullopt;
    }
    return info.st_dev;
}

// The share of the free space the fill wrote, in whole percent rounded down: 100 only for all of
// it.
unsigned long long sharePercent(std::uint64_t written, std::uint64_t free) {
    if (free == 0 || written >= free)
        return 100;
    const auto percent = static_cast<unsigned long long>(static_cast<long double>(written) *
                                                         100.0L / static_cast<long double>(free));
    return std::min<unsigned long long>(percent, 99);
}

// False when the file system of the root tells no sizes at all (fusefat on FAT32 reports 0 of 0).
bool reportsSizes(const QString& root) {
    struct statvfs info {};
    return ::statvfs(native(root).constData(), &info) != 0 || info.f_blocks != 0;
}

// True for a name the fill gives its files ("Vorquelm 12").
bool isFillFileName(const QString& name) {
    const QString sample = skarvel::FormatResString(res::IDS_FILL_FILE_NAME, {12345});
    const qsizetype at = sample.indexOf(QLatin1String("12345"));
    if (at < 0)
        return false;
    const QString prefix = sample.left(at);
    const QString suffix = sample.mid(at + 5);
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) ||
        !name.endsWith(suffix))
        return false;
    const QString number = name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
    return number.size() <= 10 && std::all_of(number.begin(), number.end(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

}  // namespace

std::optional<std::uint64_t> CWipeEngine::VolumeFreeBytes(const QString& root,
                                                          const std::string& source) {
    struct statvfs info {};
    if (::statvfs(native(root).constData(), &info) != 0)
        return std::nullopt;
    if (info.f_blocks != 0)
        return platform::saturatingProduct(static_cast<std::uint64_t>(info.f_bfree),
                                           static_cast<std::uint64_t>(info.f_frsize), 1);
    // The file system tells no sizes at all (fusefat on FAT32 reports 0 of 0): the size of the
    // removable volume's medium bounds the fill, which then runs until the volume refuses.
    return source.empty() ? VolumeMediumBytes(root) : MediumBytesOf(source);
}

std::optional<std::uint64_t> CWipeEngine::FreeBytesNow(const QString& root) const {
    return m_freeSpace ? m_freeSpace(root) : VolumeFreeBytes(root, m_freeSpaceSource);
}

std::optional<QString> CWipeEngine::CheckFreeSpaceRoot(const QString& drive) {
    const std::string mountPoint = native(drive).toStdString();
    const platform::RemovableVolumes volumes = m_volumes();
    const platform::RemovableVolume* volume = nullptr;
    for (const platform::RemovableVolume& v : volumes.volumes())
        if (v.mountPoint == mountPoint)
            volume = &v;
    struct stat info {};
    if (volume == nullptr || ::lstat(mountPoint.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return skarvel::FormatResString(res::IDS_NOT_A_REMOVABLE_ROOT, {drive});
    if (volume->systemDisk)
        return skarvel::FormatResString(res::IDS_ROOT_ON_SYSTEM_DISK, {drive});
    m_rootDevice = info.st_dev;
    m_freeSpaceSource = volume->source;
    m_freeSpaceMedium.reset();
    if (struct stat source{}; ::stat(volume->source.c_str(), &source) == 0) {
        TMediumIdentity medium;
        medium.blockDevice = S_ISBLK(source.st_mode);
        medium.rdev = source.st_rdev;
        medium.fileDevice = source.st_dev;
        medium.inode = source.st_ino;
        m_freeSpaceMedium = medium;
    }

    // Nothing but this mount and its FUSE daemon may use the volume's medium: another mount of
    // the same bytes, or a program writing them, would race the fill and be damaged by it.
    if (const QString inUse = m_mediumInUse ? m_mediumInUse(drive) : VolumeInUseText(drive);
        !inUse.isEmpty())
        return skarvel::FormatResString(res::IDS_FREE_SPACE_NOT_STARTED, {inUse, drive});

    // A FAT volume must be consistent before its free space is filled: the file system driver
    // allocates from the FAT, so a FAT that does not describe the live files sends the fill over
    // them.
    const bool fat = IsFatType(FsTypeOfName(GetFileSystemName(drive))) ||
                     IsFatType(FsTypeOfName(QString::fromStdString(volume->fileSystem)));
    if (!fat)
        return std::nullopt;
    const std::optional<QString> why =
        FatSourceInconsistency(drive, QFile::decodeName(QByteArray::fromStdString(volume->source)),
                               SystemFatVolumeAccess());
    if (!why)
        return std::nullopt;
    return FatRefusalText(drive, *why, skarvel::LoadResString(res::IDS_FREE_SPACE_NOT_WIPED));
}

bool CWipeEngine::ReserveWipeSlot() {
    if (IsRunning())
        return false;
    if (!m_pReservedSlot) {
        auto slot = std::make_unique<WipeSlot>();
        if (!slot->Held())
            return false;
        m_pReservedSlot = std::move(slot);
    }
    return true;
}

std::optional<QString> CWipeEngine::WhyNoDriveWipe(const QString& root) const {
    if (IsRunning() || (!m_pReservedSlot && WipeSlot::Busy()))
        return skarvel::LoadResString(res::IDS_WIPE_RUNNING);
    const QString drive = trimmedRoot(root);
    if (!(m_freeSpace ? m_freeSpace(drive) : VolumeFreeBytes(drive)))
        return skarvel::FormatResString(res::IDS_FREE_SPACE_UNREADABLE, {drive});
    return std::nullopt;
}

bool CWipeEngine::StartWipeFreeSpace(const QString& root) {
    if (root.isEmpty())
        return false;
    const QString drive = trimmedRoot(root);
    // Every refusal is told: nothing was written, and the free space was not wiped.
    const auto refuse = [&drive](const QString& why) {
        ShowWipeMessage(skarvel::FormatResString(res::IDS_FREE_SPACE_NOT_STARTED, {why, drive}),
                        platform::PromptIcon::Warning);
        return false;
    };
    std::unique_ptr<WipeSlot> slot = std::move(m_pReservedSlot);
    if (!slot)
        slot = std::make_unique<WipeSlot>();
    if (IsRunning() || !slot->Held())
        return refuse(skarvel::LoadResString(res::IDS_WIPE_RUNNING));
    m_freeSpaceSource.clear();
    // The engine fills nothing but the whole of a removable volume, whoever asks.
    if (const std::optional<QString> why = CheckFreeSpaceRoot(drive)) {
        ShowWipeMessage(*why, platform::PromptIcon::Warning);
        return false;
    }

    // The fill folder is made anew by the wipe. One that exists and holds nothing but fill files
    // was left by a wipe that was stopped before its clean-up: it is the program's to remove.
    // Anything else may hold the user's files (or be a link): it is left alone and the wipe does
    // not start.
    const QString fillFolder = joinPath(drive, QLatin1String(kFillFolderName));
    if (exists(fillFolder)) {
        if (const std::optional<QString> why = RemoveLeftFillFolder(
                drive, QLatin1String(kFillFolderName), m_rootDevice, isFillFileName)) {
            ShowWipeMessage(
                skarvel::FormatResString(res::IDS_FILL_FOLDER_EXISTS, {fillFolder, drive}) +
                    QStringLiteral("\n(%1)").arg(*why),
                platform::PromptIcon::Warning);
            return false;
        }
    }
    const std::optional<std::uint64_t> freeBytes = FreeBytesNow(drive);
    if (!freeBytes)
        return refuse(skarvel::FormatResString(res::IDS_FREE_SPACE_UNREADABLE, {drive}));

    m_nMethod = ChooseMethod(-1);
    m_strMethodName = GetMethodName(m_nMethod);
    if (auto* random =
            dynamic_cast<CRandomWrite*>(m_arrMethods[static_cast<std::size_t>(m_nMethod)].get()))
        random->SetRandomPasses(m_nRandomPasses);
    if (m_pHost && !m_pDriveDlg) {
        // A file wipe's window of this engine is replaced by one with the drive layout.
        std::unique_ptr<DriveProgressWindow> window = m_pHost->CreateDriveProgressWindow(
            skarvel::FormatResString(res::IDS_WIPING_DRIVE, {root}), this);
        if (!window)
            return refuse(skarvel::LoadResString(res::IDS_PROGRESS_WINDOW_FAILED));
        m_pDriveDlg = window.get();
        m_pProgressDlg = std::move(window);
    }
    m_strDriveRoot = drive;
    m_nFreeBytes = *freeBytes;
    if (m_pHost)
        m_pHost->EnableWipeCommands(false);
    if (m_pDriveDlg) {
        m_pDriveDlg->SetByteRange(m_nFreeBytes);
        m_pDriveDlg->SetStatusTexts(skarvel::FormatResString(res::IDS_DRIVE_WRITING_ZEROS, {root}),
                                    QString());
    }

    if (m_worker.joinable())
        m_worker.join();  // a worker that ended earlier
    m_pGate = std::make_unique<CancelGate>();
    m_pSlot = std::move(slot);
    m_bFreeSpaceRun = true;
    m_tStart.store(m_clock());
    m_bRunning.store(true);
    m_worker = std::thread([this] { WipeFreeSpaceWorker(); });
    return true;
}

bool CWipeEngine::StartWipeFreeSpaceRequest(std::unique_ptr<CWipeEngine>& engine,
                                            const QString& root) {
    if (!engine)
        return false;
    engine->m_bReleaseAfterWorker = true;
    if (!engine->StartWipeFreeSpace(root)) {
        engine->m_bReleaseAfterWorker = false;
        return false;
    }
    (void)engine.release();  // the worker owns it now
    return true;
}

CancelGate* CWipeEngine::GetFreeSpaceWorkerGate() {
    return IsRunning() && m_bFreeSpaceRun ? m_pGate.get() : nullptr;
}

void CWipeEngine::CancelWipeFreeSpace() {
    // The gate is stopped: the worker ends the fill at its checkpoint on its own, closes its fill
    // file, deletes the fill files and folders, relists the browser and gives the commands back.
    // Nothing here waits for it.
}

void CWipeEngine::NoteFillError(const QString& error) {
    if (m_strFillError.isEmpty())
        m_strFillError = error;
}

void CWipeEngine::NoteWriteError(const QString& error) {
    if (m_strWriteError.isEmpty())
        m_strWriteError = error;
}

std::optional<QString> CWipeEngine::VolumeGone() const {
    int error = 0;
    const std::optional<std::uint64_t> device = deviceOf(m_strDriveRoot, error);
    if (!device)
        return platform::systemErrorText(error);
    if (m_rootDevice != 0 && *device != m_rootDevice)
        return skarvel::LoadResString(res::IDS_ANOTHER_VOLUME_THERE);
    return std::nullopt;
}

void CWipeEngine::WipeFreeSpaceWorker() {
    const QString mountPoint = MountPointOf(m_strDriveRoot);
    m_fillFlush = VolumeSourceFlushFor(m_strDriveRoot, m_freeSpaceSource);
    const bool filled = FillFreeSpace(m_nFreeBytes, m_strDriveRoot);

    // The volume went away: nothing of the fill can be removed from it, and one message says why
    // (not one for every fill file that cannot be deleted).
    if (const std::optional<QString> gone = VolumeGone()) {
        m_arrTempFiles.clear();
        m_pFill.reset();
        if (m_pProgressDlg)
            m_pProgressDlg->EndDialog();
        ShowWipeMessage(skarvel::FormatResString(res::IDS_VOLUME_GONE, {m_strDriveRoot, *gone}),
                        platform::PromptIcon::Warning);
        RefreshBrowser();
        return EndWorker();
    }

    // From here on the wipe cannot be cancelled. A question already open is answered first.
    if (filled && m_pProgressDlg)
        m_pProgressDlg->EnableCancel(false);
    if (!filled || !m_pGate->ContinueWipe()) {
        // Cancelled: nothing of the fill stays; no metadata clean-up and no certificate. What
        // could not be removed is told in one box.
        RemoveFillFiles();
        RemoveFillFolders();
        if (m_pProgressDlg)
            m_pProgressDlg->EndDialog();
        if (!m_fillLeft.isEmpty())
            ShowWipeMessage(m_fillLeft.join(QLatin1Char('\n')), platform::PromptIcon::Warning);
        RefreshBrowser();
        return EndWorker();
    }

    // The last pass of every fill file goes on the medium now, all at once (the passes before
    // it reached it before they were overwritten).
    const bool made = m_pFill && m_pFill->Made();
    if (made) {
        int error = 0;
        if (!m_pFill->SyncVolume(error))
            NoteFillError(skarvel::FormatResString(
                res::IDS_FILL_SYNC_FAILED, {m_strDriveRoot, platform::systemErrorText(error)}));
        else if (m_fillFlush && !m_fillFlush())
            NoteFillError(skarvel::FormatResString(
                res::IDS_FILL_SYNC_FAILED, {m_strDriveRoot, platform::systemErrorText(errno)}));
    }

    const std::optional<std::uint64_t> freeAfter = FreeBytesNow(m_strDriveRoot);
    // The fill reached the free space when it wrote as much as was free, or the volume has no
    // free byte left (what its own folders took is then accounted for, and a file that could not
    // be made or written whole met the end of the space, whatever error the file system gave).
    // Only what was written through the fill's own descriptors on the volume counts. A method
    // that could not overwrite what was written fails it in any case. On a file system that
    // tells no sizes, the fill ran until the volume refused a write.
    const bool reached =
        m_strFillError.isEmpty() && made &&
        (m_nFillWritten >= m_nFreeBytes || (freeAfter.has_value() && *freeAfter == 0) ||
         (m_bFillEnded && !reportsSizes(m_strDriveRoot)));

    if (m_pDriveDlg) {
        for (const int id : kHiddenAfterFill)
            m_pDriveDlg->ShowControl(id, false);
        m_pDriveDlg->ShowControl(kShownAfterFill, true);
        m_pDriveDlg->ResetPosition();
        m_pDriveDlg->SetStepRange(static_cast<std::uint64_t>(m_arrTempFiles.size()));
    }
    RemoveFillFiles();

    QString problem;
    const bool scrubbed = !made || CleanUpFillVolume(mountPoint, problem);
    // A volume that was not mounted again shows no fill folder: that is no proof of anything.
    const bool givenBack = mountedAt(mountPoint);
    const bool removed = givenBack && m_fillLeft.isEmpty();
    // The windows show the volume as the wipe leaves it while its words and certificate are up
    // (they were last listed while the fill stood there), not after them.
    RefreshBrowser();

    const std::uint64_t now = m_clock();
    const std::uint64_t start = m_tStart.load();
    if (m_pProgressDlg)
        m_pProgressDlg->EndDialog();

    const QString fillFolder = joinPath(m_strDriveRoot, QLatin1String(kFillFolderName));
    QStringList lines;
    if (reached && removed && !scrubbed) {
        // The free space was overwritten, but the names of deleted files are still readable.
        lines << problem << skarvel::LoadResString(res::IDS_NAMES_LEFT_FREE_SPACE);
    } else if (reached && removed) {
        ShowWipeMessage(skarvel::LoadResString(res::IDS_WIPE_COMPLETE),
                        platform::PromptIcon::Information);
        if (m_pHost) {
            ReportData data;
            // The root with a final slash, as a drive root is written: the certificate leaves
            // that last character out.
            data.target = m_strDriveRoot.endsWith(QLatin1Char('/'))
                              ? m_strDriveRoot
                              : m_strDriveRoot + QLatin1Char('/');
            data.method = m_strMethodName;
            data.elapsedSeconds = now > start ? now - start : 0;
            data.sizeKb = m_nFreeBytes;
            m_pHost->ShowDriveCertificate(data, m_bReportTitleFlag);
        }
    } else {
        // What share of the free space was overwritten, and what of the fill stays where.
        lines << (reached ? skarvel::FormatResString(res::IDS_FREE_SPACE_OVERWRITTEN_LEFT,
                                                     {m_strDriveRoot})
                          : skarvel::FormatResString(
                                res::IDS_FREE_SPACE_INCOMPLETE,
                                {m_strDriveRoot, sharePercent(m_nFillWritten, m_nFreeBytes),
                                 QString::number(m_nFillWritten), QString::number(m_nFreeBytes)}));
        for (const QString& error : {m_strFillError, m_strWriteError})
            if (!error.isEmpty())
                lines << error;
        lines << m_fillLeft;
        if (!givenBack)
            lines << skarvel::FormatResString(res::IDS_NOT_MOUNTED_AGAIN, {mountPoint, fillFolder})
                         .trimmed();
        if (!scrubbed)
            lines << problem;
    }
    if (!lines.isEmpty())
        ShowWipeMessage(lines.join(QLatin1Char('\n')), platform::PromptIcon::Warning);
    EndWorker();
}

bool CWipeEngine::CleanUpFillVolume(const QString& mountPoint, QString& problem) {
    m_fsType = m_pFatScrubber->Init(m_strDriveRoot, GetFileSystemName(m_strDriveRoot));
    bool scrubbed = true;
    if (m_fsType == FsType::Ntfs) {
        RemoveFillFolders();
        scrubbed = RunMftScrubber(m_strDriveRoot, true, problem);
    } else if (m_pFatScrubber->IsFat()) {
        // The fill folders stay while the directories are scrubbed, so that the names of the fill
        // files deleted in them go too; then they are removed and their own names go with a
        // second scrub. The volume lock unmounts the volume: no descriptor may hold it. Folders
        // no longer where they were made are left alone; what is the fill's goes at once.
        const bool displaced = m_pFill->Displaced().has_value();
        if (displaced)
            RemoveFillFolders();
        else
            m_pFill->Close();
        m_pFatScrubber->RegisterFolder(m_strDriveRoot, true);
        m_pFatScrubber->SetWipeAll(true);
        scrubbed = RunFatScrubber(m_strDriveRoot, problem);
        // A volume the lock could not mount again is told as such (the worker names it). One the
        // scrub found unsafe gets no further write through the driver: the folders stay.
        if (!displaced && mountedAt(mountPoint)) {
            if (scrubbed) {
                m_fillLeft << m_pFill->RemoveFoldersByName(
                    [medium = m_freeSpaceMedium](dev_t fileSystem) {
                        return medium && FileSystemOnMedium(*medium, fileSystem, SystemRoots());
                    });
                scrubbed = RunFatScrubber(m_strDriveRoot, problem);
            } else {
                m_fillLeft << skarvel::FormatResString(res::IDS_FILL_FOLDER_NOT_REMOVED,
                                                       {m_pFill->Path()})
                                  .trimmed();
            }
        }
        m_pFatScrubber->Cleanup();
    } else {
        RemoveFillFolders();
    }
    m_pFatScrubber->CloseVolume();
    return scrubbed;
}

bool CWipeEngine::FillFreeSpace(std::uint64_t freeBytes, const QString& root) {
    m_arrTempFiles.clear();
    m_fillLeft.clear();
    m_nFillWritten = 0;
    m_strFillError.clear();
    m_strWriteError.clear();
    m_bFillEnded = false;
    m_nGroup = 0;
    m_bGroupMade = false;
    const std::uint64_t files = freeBytes / kMegabyte;

    // Made anew under the root's descriptor and opened at once: the request found no
    // "WipeSpace", and one made meanwhile by someone else is not used.
    m_pFill = std::make_unique<FillFolder>(root, QLatin1String(kFillFolderName), m_rootDevice);
    int error = 0;
    QString leftover;
    if (!m_pFill->Make(error, leftover)) {
        if (error != 0)
            NoteFillError(
                skarvel::FormatResString(res::IDS_FILL_FOLDER_NOT_MADE,
                                         {m_pFill->Path(), platform::systemErrorText(error)}));
        else if (!m_pFill->Made())
            // The drive was unmounted since the start: the root is a folder of whatever holds
            // the mount point, and nothing is made there.
            NoteFillError(skarvel::FormatResString(res::IDS_NO_LONGER_THE_DRIVE, {root}));
        else
            NoteFillError(
                skarvel::FormatResString(res::IDS_FILL_FOLDER_DISPLACED, {m_pFill->Path()}));
        if (!leftover.isEmpty())
            m_strFillError += QLatin1Char('\n') + leftover;
        return true;
    }

    for (std::uint64_t i = 1; i <= files && !m_bFillEnded; ++i) {
        const int number = static_cast<int>(std::min<std::uint64_t>(i, INT_MAX));
        if (!FillFolderOf(number))
            continue;  // this number is skipped
        if (!WriteFillFile(skarvel::FormatResString(res::IDS_FILL_FILE_NAME, {number}), kMegabyte,
                           m_nFillWritten, m_arrTempFiles))
            return false;
    }
    const std::uint64_t rest = freeBytes > m_nFillWritten ? freeBytes - m_nFillWritten : 0;
    if (rest > 0 && !m_bFillEnded)
        return WriteRemainderFile(rest, m_nFillWritten, root,
                                  static_cast<int>(std::min<std::uint64_t>(files + 1, INT_MAX)),
                                  m_arrTempFiles);
    return true;
}

bool CWipeEngine::WriteRemainderFile(std::uint64_t rest, std::uint64_t before, const QString& root,
                                     int number, QStringList& list) {
    (void)root;
    if (!FillFolderOf(number))
        return true;
    return WriteFillFile(skarvel::FormatResString(res::IDS_FILL_FILE_NAME, {number}), rest, before,
                         list);
}

bool CWipeEngine::FillFolderOf(int number) {
    const int group = (number - 1) / m_nFilesPerFolder + 1;
    if (group == m_nGroup)
        return m_bGroupMade;
    m_nGroup = group;
    int error = 0;
    m_bGroupMade = m_pFill->MakeGroup(group, error);
    // A full volume skips the files of this folder.
    if (!m_bGroupMade && !isFull(error))
        NoteWriteError(
            error != 0
                ? skarvel::FormatResString(res::IDS_FILL_FOLDER_NOT_MADE,
                                           {joinPath(m_pFill->Path(), QString::number(group)),
                                            platform::systemErrorText(error)})
                : skarvel::FormatResString(res::IDS_FILL_NOT_ON_VOLUME,
                                           {joinPath(m_pFill->Path(), QString::number(group))}));
    return m_bGroupMade;
}

bool CWipeEngine::WriteFillFile(const QString& name, std::uint64_t size, std::uint64_t before,
                                QStringList& list) {
    // A 1 MB file and the remainder file are written alike: the method's first pass takes the
    // space as far as the volume gives it (FillWipeFile), every pass once.
    const QString path = joinPath(m_pFill->GroupPath(), name);
    int error = 0;
    platform::FileHandle fd = m_pFill->CreateFile(name, error);
    if (fd.get() < 0) {
        // A full volume ends the fill, and so does a volume that went away; any other failure
        // skips this number.
        if (isFull(error) || isGone(error))
            m_bFillEnded = true;
        else
            NoteWriteError(error != 0
                               ? skarvel::FormatResString(res::IDS_FILL_FILE_NOT_MADE,
                                                          {path, platform::systemErrorText(error)})
                               : skarvel::FormatResString(res::IDS_FILL_NOT_ON_VOLUME, {path}));
        return true;  // this number is skipped
    }
    list << path;

    std::uint64_t written = 0;
    FillWipeFile file(fd.get(), size, [&](std::uint64_t bytes) {
        written += bytes;
        m_nFillWritten += bytes;
        if (m_pDriveDlg) {
            m_pDriveDlg->AddProgress(bytes);
            m_pDriveDlg->SetCountText(skarvel::FormatResString(
                res::IDS_SECTOR, {static_cast<unsigned long long>((before + written) / 512)}));
        }
    });
    file.setAfterFlush(m_fillFlush);
    PassContext context;
    context.progress = m_pDriveDlg;
    context.gate = m_pGate.get();
    context.driveMode = true;
    context.driveName = m_strDriveRoot;
    context.seconds = m_clock;
    CWipeMethod& method = *m_arrMethods[static_cast<std::size_t>(m_nMethod)];
    PassResult result = method.Wipe(file, size, path, context);
    if (result.status == PassStatus::Stopped)
        return false;
    if (file.refused()) {
        // The volume is full: the fill ends with this file, whose passes now go over what it
        // took (its first pass wrote that much already).
        m_bFillEnded = true;
        if (file.refusalError() != 0 && !isFull(file.refusalError()))
            NoteWriteError(
                skarvel::FormatResString(res::IDS_FILL_WRITE_FAILED, {path, file.lastError()}));
        result = {};
        if (file.extent() > 0) {
            file.settle();
            result = file.seek(0) ? method.Wipe(file, file.extent(), path, context)
                                  : PassResult::failed(file.lastError());
            if (result.status == PassStatus::Stopped)
                return false;
        }
    }
    if (!result.done())
        NoteFillError(QStringLiteral("%1: %2").arg(path, result.error));
    if (!fd.close())
        NoteWriteError(skarvel::FormatResString(res::IDS_FILL_WRITE_FAILED,
                                                {path, platform::systemErrorText(errno)}));
    return true;
}

void CWipeEngine::RemoveFillFiles() {
    if (m_pFill)
        m_fillLeft << m_pFill->RemoveFiles([this](std::size_t i) {
            if (m_pDriveDlg)
                m_pDriveDlg->SetPosition(static_cast<std::uint64_t>(i));
        });
    m_arrTempFiles.clear();
}

void CWipeEngine::RemoveFillFolders() {
    if (m_pFill)
        m_fillLeft << m_pFill->RemoveFolders();
}
