// The free-space wipe of CWipeEngine: the request on the GUI thread, the fill of the free space
// with fill files on the worker, their deletion, the metadata clean-up of the volume and the end
// message with the certificate.
#include "wiper/engine/CWipeEngine.h"

#include <QFile>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/base/Saturating.h"
#include "platform/devices/RemovableVolumes.h"
#include "wiper/engine/FileSystemName.h"
#include "wiper/engine/FileWiper.h"
#include "wiper/engine/FillWipeFile.h"
#include "wiper/engine/WipeMessage.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace res = skarvel::res;

namespace {

constexpr std::uint64_t kMegabyte = 1048576;
constexpr const char* kFillFolderName = "WipeSpace";

// Controls of the progress window hidden once the fill is over, and the one shown then (each
// only when the window has it).
constexpr int kHiddenAfterFill[] = {1061, 1039, 1062, 1040, 1031};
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

QString childOf(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0;
}

// A full volume ends a fill file: not a failure of the fill by itself.
bool isFull(int error) {
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

// False when the file system of the root tells no sizes at all (fusefat on FAT32 reports 0 of 0).
bool reportsSizes(const QString& root) {
    struct statvfs info {};
    return ::statvfs(native(root).constData(), &info) != 0 || info.f_blocks != 0;
}

// The bytes of an image file or a block device; nothing when it cannot be asked.
std::optional<std::uint64_t> mediumSize(const std::string& source) {
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0)
        return std::nullopt;
    if (S_ISREG(info.st_mode))
        return static_cast<std::uint64_t>(info.st_size);
    if (!S_ISBLK(info.st_mode))
        return std::nullopt;
    const platform::FileHandle fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    std::uint64_t bytes = 0;
    if (fd.get() < 0 || ::ioctl(fd.get(), BLKGETSIZE64, &bytes) != 0)
        return std::nullopt;
    return bytes;
}

QString systemText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace

std::optional<std::uint64_t> CWipeEngine::VolumeFreeBytes(const QString& root) {
    struct statvfs info {};
    if (::statvfs(native(root).constData(), &info) != 0)
        return std::nullopt;
    if (info.f_blocks != 0)
        return platform::saturatingProduct(static_cast<std::uint64_t>(info.f_bfree),
                                           static_cast<std::uint64_t>(info.f_frsize), 1);
    // The file system tells no sizes at all (fusefat on FAT32 reports 0 of 0): the size of the
    // removable volume's medium bounds the fill, which then runs until the volume refuses.
    const platform::RemovableVolumes volumes = platform::RemovableVolumes::current();
    const platform::RemovableVolume* volume = volumes.volumeOf(native(root).toStdString());
    if (volume == nullptr)
        return std::nullopt;
    return mediumSize(volume->source);
}

bool CWipeEngine::StartWipeFreeSpace(const QString& root) {
    if (root.isEmpty() || IsRunning())
        return false;
    auto slot = std::make_unique<WipeSlot>();
    if (!slot->Held())
        return false;
    const QString drive = trimmedRoot(root);

    // The fill folder is made anew by the wipe: one that exists may hold the user's files (or
    // be a link), so it is left alone and the wipe does not start.
    const QString fillFolder = childOf(drive, QLatin1String(kFillFolderName));
    if (exists(fillFolder)) {
        ShowWipeMessage(QStringLiteral("\"%1\" already exists. It may hold files of yours, so the "
                                       "free space of %2 is not wiped.\nMove or delete it and "
                                       "start the wipe again.")
                            .arg(fillFolder, drive),
                        platform::PromptIcon::Warning);
        return false;
    }
    const std::optional<std::uint64_t> freeBytes = m_freeSpace ? m_freeSpace(drive) : std::nullopt;
    if (!freeBytes)
        return false;

    m_nMethod = ChooseMethod(-1);
    m_strMethodName = GetMethodName(m_nMethod);
    if (m_pHost && !m_pDriveDlg) {
        // A file wipe's window of this engine is replaced by one with the drive layout.
        std::unique_ptr<DriveProgressWindow> window = m_pHost->CreateDriveProgressWindow(
            skarvel::FormatResString(res::IDS_WIPING_DRIVE, {root}), this);
        if (!window)
            return false;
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

void CWipeEngine::WipeFreeSpaceWorker() {
    const bool filled = FillFreeSpace(m_nFreeBytes, m_strDriveRoot);

    // From here on the wipe cannot be cancelled. A question already open is answered first.
    if (filled && m_pProgressDlg)
        m_pProgressDlg->EnableCancel(false);
    if (!filled || !m_pGate->ContinueWipe()) {
        // Cancelled: nothing of the fill stays; no metadata clean-up and no certificate.
        RemoveFillFiles();
        RemoveFillFolders();
        if (m_pProgressDlg)
            m_pProgressDlg->EndDialog();
        RefreshBrowser();
        return EndWorker();
    }

    const std::optional<std::uint64_t> freeAfter = m_freeSpace(m_strDriveRoot);
    // The fill reached the free space when it wrote as much as was free, or the volume has no
    // free byte left (what its own folders took is then accounted for, and a file that could not
    // be made or written whole met the end of the space, whatever error the file system gave).
    // A method that could not overwrite what was written fails it in any case.
    // On a file system that tells no sizes, the fill ran until the volume refused a write.
    const bool reached =
        m_strFillError.isEmpty() && !m_strFillFolder.isEmpty() &&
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

    if (!m_strFillFolder.isEmpty()) {
        m_fsType = m_pFatScrubber->Init(m_strDriveRoot, GetFileSystemName(m_strDriveRoot));
        if (m_fsType == FsType::Ntfs) {
            RemoveFillFolders();
            m_pMftScrubber->Scrub(m_strDriveRoot, true);
        } else {
            m_pFatScrubber->RegisterFolder(m_strDriveRoot, true);
            // Group folders before "WipeSpace": a folder is registered after its subfolders.
            for (const QString& group : m_arrFillFolders)
                m_pFatScrubber->RegisterFolder(group, false);
            m_pFatScrubber->RegisterFolder(m_strFillFolder, false);
            m_pFatScrubber->SetWipeAll(true);
            m_pFatScrubber->Run(m_strDriveRoot);
            m_pFatScrubber->Cleanup();
        }
        m_pFatScrubber->CloseVolume();
        // What the clean-up left of the fill folders (empty folders only) goes now.
        RemoveFillFolders();
    }
    const bool removed = m_strFillFolder.isEmpty() || !exists(m_strFillFolder);

    const std::uint64_t now = m_clock();
    const std::uint64_t start = m_tStart.load();
    if (m_pProgressDlg)
        m_pProgressDlg->EndDialog();

    if (reached && removed) {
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
        QString text = QStringLiteral(
                           "The free space of %1 was not wiped completely: %2 of %3 free bytes "
                           "were filled and overwritten.")
                           .arg(m_strDriveRoot)
                           .arg(m_nFillWritten)
                           .arg(m_nFreeBytes);
        for (const QString& error : {m_strFillError, m_strWriteError}) {
            if (!error.isEmpty())
                text += QLatin1Char('\n') + error;
        }
        if (!removed)
            text += QStringLiteral("\nThe folder %1 could not be removed.").arg(m_strFillFolder);
        ShowWipeMessage(text, platform::PromptIcon::Warning);
    }
    RefreshBrowser();
    EndWorker();
}

bool CWipeEngine::FillFreeSpace(std::uint64_t freeBytes, const QString& root) {
    m_arrTempFiles.clear();
    m_arrFillFolders.clear();
    m_nFillWritten = 0;
    m_strFillError.clear();
    m_strWriteError.clear();
    m_bFillEnded = false;
    m_nGroup = 0;
    m_strGroupFolder.clear();
    const std::uint64_t files = freeBytes / kMegabyte;

    // Made anew: the request found no "WipeSpace"; one made meanwhile by someone else is not used.
    m_strFillFolder = childOf(root, QLatin1String(kFillFolderName));
    if (::mkdir(native(m_strFillFolder).constData(), 0700) != 0) {
        NoteFillError(QStringLiteral("Cannot create the folder %1: %2")
                          .arg(m_strFillFolder, systemText(errno)));
        m_strFillFolder.clear();
        return true;
    }

    for (std::uint64_t i = 1; i <= files && !m_bFillEnded; ++i) {
        const int number = static_cast<int>(std::min<std::uint64_t>(i, INT_MAX));
        const QString folder = FillFolderOf(number);
        if (folder.isEmpty())
            continue;  // this number is skipped
        const QString name =
            childOf(folder, skarvel::FormatResString(res::IDS_FILL_FILE_NAME, {number}));
        if (!WriteFillFile(name, kMegabyte, false, m_nFillWritten, m_arrTempFiles))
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
    const QString folder = FillFolderOf(number);
    if (folder.isEmpty())
        return true;
    const QString name =
        childOf(folder, skarvel::FormatResString(res::IDS_FILL_FILE_NAME, {number}));
    return WriteFillFile(name, rest, true, before, list);
}

QString CWipeEngine::FillFolderOf(int number) {
    const int group = (number - 1) / m_nFilesPerFolder + 1;
    if (group == m_nGroup)
        return m_strGroupFolder;
    m_nGroup = group;
    m_strGroupFolder = childOf(m_strFillFolder, QString::number(group));
    if (::mkdir(native(m_strGroupFolder).constData(), 0700) != 0) {
        const int error = errno;
        // A full volume skips the files of this folder.
        if (!isFull(error))
            NoteWriteError(QStringLiteral("Cannot create the folder %1: %2")
                               .arg(m_strGroupFolder, systemText(error)));
        m_strGroupFolder.clear();
        return {};
    }
    m_arrFillFolders << m_strGroupFolder;
    return m_strGroupFolder;
}

bool CWipeEngine::WriteFillFile(const QString& path, std::uint64_t size, bool remainder,
                                std::uint64_t before, QStringList& list) {
    // A 1 MB file and the remainder file are written alike: the method's first pass takes the
    // space as far as the volume gives it (FillWipeFile), every pass once.
    (void)remainder;
    // Always a new file: never one that exists, never through a link.
    platform::FileHandle fd(::open(native(path).constData(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.get() < 0) {
        const int error = errno;
        // A full volume ends the fill; any other failure skips this number.
        if (isFull(error))
            m_bFillEnded = true;
        else
            NoteWriteError(QStringLiteral("Cannot create %1: %2").arg(path, systemText(error)));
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
    PassContext context;
    context.progress = m_pDriveDlg;
    context.gate = m_pGate.get();
    context.driveMode = true;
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
            NoteWriteError(QStringLiteral("Writing %1 failed: %2").arg(path, file.lastError()));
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
        NoteWriteError(QStringLiteral("Writing %1 failed: %2").arg(path, systemText(errno)));
    return true;
}

void CWipeEngine::RemoveFillFiles() {
    FileWiper deleter{FileWipeContext{}};
    for (qsizetype i = 0; i < m_arrTempFiles.size(); ++i) {
        deleter.DeleteWipedFile(m_arrTempFiles[i]);
        if (m_pDriveDlg)
            m_pDriveDlg->SetPosition(static_cast<std::uint64_t>(i));
    }
    m_arrTempFiles.clear();
}

void CWipeEngine::RemoveFillFolders() {
    // rmdir removes empty folders only and never follows a link: nothing but our own empty
    // folders can go.
    for (qsizetype i = m_arrFillFolders.size(); i-- > 0;)
        ::rmdir(native(m_arrFillFolders[i]).constData());
    if (!m_strFillFolder.isEmpty())
        ::rmdir(native(m_strFillFolder).constData());
}
