#include "wiper/engine/CWipeEngine.h"

#include "wiper/engine/WipeMessage.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/GuiThreadCall.h"
#include "platform/base/RenameNoReplace.h"
#include "platform/base/Saturating.h"
#include "platform/desktop/Prompt.h"
#include "wiper/engine/DefaultScrubbers.h"
#include "wiper/engine/WipeEngineHost.h"
#include "wiper/engine/WipeProgressWindow.h"
#include "wiper/engine/fat/FatConsistency.h"
#include "wiper/engine/methods/CRandomWrite.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/engine/ntfs/ChkdskRunner.h"
#include "wiper/engine/volumes/FileSystemName.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace res = skarvel::res;

namespace {

// The names the media probe gives the first path (a file) for a moment, or its own file beside a
// first folder.
constexpr const char* kProbeName = "Quzzzzzz.elm";
constexpr const char* kProbeMovedName = "Quzzzzzy.elm";

// The folder part of a path, without its final slash; empty when the path has none.
QString folderOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash == 0 ? 1 : slash);
}

std::uint64_t addSizes(std::uint64_t a, std::uint64_t b) {
    return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

bool statPath(const QString& path, struct stat& info) {
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool isSpecialName(const QString& path) {
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name == QLatin1String(".") || name == QLatin1String("..");
}

// The entries of a folder (full paths), without "." and ".."; links are entries of their own.
QStringList folderEntries(const QString& folder) {
    QStringList entries;
    std::error_code error;
    std::filesystem::directory_iterator it(
        std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries << folder + QLatin1Char('/') +
                       QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
    return entries;
}

}  // namespace

CWipeEngine::CWipeEngine(platform::Profile& profile, const SessionMethod& session)
    : m_profile(profile),
      m_session(session),
      m_arrMethods(CreateWipeMethods()),
      m_nDefaultMethod(LoadDefaultMethod(profile)),
      m_pFatScrubber(MakeFatScrubber()),
      m_pMftScrubber(MakeMftScrubber()) {}

CWipeEngine::~CWipeEngine() {
    if (m_worker.joinable()) {
        // The worker releasing its own engine has finished with it; anyone else waits for it.
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
    m_pProgressDlg.reset();
    m_arrMethods.clear();
}

int CWipeEngine::GetMethodCount() const {
    return static_cast<int>(m_arrMethods.size());
}

QString CWipeEngine::GetMethodName(int index) const {
    if (index < 0 || index >= GetMethodCount())
        index = m_nDefaultMethod;
    return m_arrMethods[static_cast<std::size_t>(index)]->GetName();
}

int CWipeEngine::GetDefaultMethod() const {
    return m_nDefaultMethod;
}

bool CWipeEngine::SetDefaultMethod(int index) {
    if (index < 0 || index >= GetMethodCount())
        return false;
    m_nDefaultMethod = index;
    return StoreDefaultMethod(m_profile, index);
}

void CWipeEngine::SetRandomPasses(int n) {
    m_nRandomPasses = std::clamp(n, 1, 9);
}

void CWipeEngine::SetHost(std::unique_ptr<WipeEngineHost> host) {
    m_pOwnedHost = std::move(host);
    m_pHost = m_pOwnedHost.get();
}

void CWipeEngine::SetScrubbers(std::unique_ptr<FatScrubber> fat, std::unique_ptr<MftScrubber> mft) {
    m_pFatScrubber = std::move(fat);
    m_pMftScrubber = std::move(mft);
}

int CWipeEngine::ChooseMethod(int method) const {
    if (method >= 0 && method < GetMethodCount())
        return method;
    if (m_session.m_bSessionMethod && m_session.m_nSessionMethod >= 0 &&
        m_session.m_nSessionMethod < GetMethodCount())
        return m_session.m_nSessionMethod;
    return m_nDefaultMethod;
}

void CWipeEngine::ShowMessage(const QString& text) const {
    ShowWipeMessage(text, platform::PromptIcon::Warning);
}

bool CWipeEngine::ProbeMedium(const QString& first, const QString& refused) const {
    const QString folder = first.left(first.lastIndexOf(QLatin1Char('/')) + 1);
    const QString probe = folder + QLatin1String(kProbeName);
    struct stat info {};
    if (statPath(first, info) && S_ISREG(info.st_mode)) {
        // A file takes the rename itself (a new file would take the place of a deleted one on
        // the volume) and gets its name back at once; when it cannot, nothing is wiped and the
        // user is told where it is.
        if (!platform::renameNoReplace(first, probe)) {
            ShowMessage(refused);
            return false;
        }
        if (!platform::renameNoReplace(probe, first)) {
            const int code = errno;
            ShowMessage(skarvel::FormatResString(res::IDS_RENAME_ERROR, {code, probe, first}));
            return false;
        }
        return true;
    }
    // A folder is never renamed (a FUSE file system may lose what a renamed folder holds): a
    // file of this program's own, created exclusively, takes the rename and is removed.
    const QString moved = folder + QLatin1String(kProbeMovedName);
    const QByteArray created = QFile::encodeName(probe);
    const int fd =
        ::open(created.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ShowMessage(refused);
        return false;
    }
    ::close(fd);
    const bool renamed = platform::renameNoReplace(probe, moved);
    const QString left = renamed ? moved : probe;
    if (::unlink(QFile::encodeName(left).constData()) != 0) {
        const int code = errno;
        ShowMessage(
            skarvel::FormatResString(res::IDS_PROBE_NOT_REMOVED, {left, qt_error_string(code)}));
        return false;
    }
    if (!renamed) {
        ShowMessage(refused);
        return false;
    }
    return true;
}

bool CWipeEngine::StartDelete(const QStringList& paths, int method) {
    if (paths.isEmpty())
        return false;
    auto slot = std::make_unique<WipeSlot>();
    if (IsRunning() || !slot->Held()) {
        ShowMessage(skarvel::LoadResString(res::IDS_WIPE_RUNNING));
        return false;
    }

    // Nothing is written through the driver of a FAT volume that is not consistent, not even
    // what makes the first path deletable or the probe of its medium.
    const QString& first = paths.first();
    if (const std::optional<QString> why = FatVolumeRefusal(first)) {
        ShowMessage(*why);
        return false;
    }
    // The first path must be deletable and its medium must take a rename: a write-protected
    // card is found here, before anything is asked or changed.
    const QString refused = skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {first});
    const bool prepared = m_bOwnSteps && m_steps.prepareForDelete ? m_steps.prepareForDelete(first)
                                                                  : PrepareForDelete(first);
    if (!prepared) {
        ShowMessage(refused);
        return false;
    }
    if (!ProbeMedium(first, refused))
        return false;

    m_nMethod = ChooseMethod(method);
    CWipeMethod& chosen = *m_arrMethods[static_cast<std::size_t>(m_nMethod)];
    if (auto* random = dynamic_cast<CRandomWrite*>(&chosen))
        random->SetRandomPasses(m_nRandomPasses);

    m_arrPaths.clear();
    m_nFileCount = 0;
    m_linkedFiles.clear();
    m_pBoundary = std::make_shared<WipeBoundary>(first);
    for (const QString& path : paths)
        if (const std::optional<WipeItem> item = LookUpWipeItem(path))
            m_pBoundary->NoteChosen(path, *item);
    m_nTotalBytes = ComputeTotalSize(paths);
    DropFilesLinkedOutside();

    if (m_pHost && !m_pHost->ConfirmDelete(chosen, m_nTotalBytes, m_arrPaths))
        return false;
    m_strMethodName = chosen.GetName();

    // A window of an earlier free-space wipe of this engine has the drive layout: a file wipe
    // gets its own.
    if (m_pHost && (!m_pProgressDlg || m_pDriveDlg)) {
        m_pDriveDlg = nullptr;
        m_pProgressDlg = m_pHost->CreateProgressWindow(m_strMethodName, this);
        if (!m_pProgressDlg) {
            ShowMessage(QStringLiteral("Failed.."));
            return false;
        }
    }
    if (m_pHost)
        m_pHost->EnableWipeCommands(false);
    // Every pass this run writes moves the bar over the whole size.
    if (m_pProgressDlg)
        m_pProgressDlg->SetByteRange(platform::saturatingProduct(
            static_cast<std::uint64_t>(chosen.GetRunPasses()), m_nTotalBytes, 1));

    m_arrSelection = paths;
    m_nFilesDone = 0;
    if (m_worker.joinable())
        m_worker.join();  // a worker that ended earlier
    m_pGate = std::make_unique<CancelGate>();
    m_pSlot = std::move(slot);
    m_bFreeSpaceRun = false;
    // Set again by the worker; set here too, so that the window never shows a time from before.
    m_tStart.store(m_clock());
    m_bRunning.store(true);
    m_worker = std::thread([this] { DeleteWorker(); });
    return true;
}

std::optional<QString> CWipeEngine::FatVolumeRefusal(const QString& first) const {
    if (!IsFatType(FsTypeOfName(GetFileSystemName(first))))
        return std::nullopt;
    const std::optional<QString> why = FatVolumeInconsistency(first, SystemFatVolumeAccess());
    if (!why)
        return std::nullopt;
    QString where = MountPointOf(first);
    if (where.isEmpty())
        where = first;
    return FatRefusalText(where, *why, skarvel::LoadResString(res::IDS_NOTHING_WIPED));
}

bool CWipeEngine::StartDeleteRequest(std::unique_ptr<CWipeEngine>& engine, const QStringList& paths,
                                     int method) {
    if (!engine)
        return false;
    engine->m_bReleaseAfterWorker = true;
    if (!engine->StartDelete(paths, method)) {
        engine->m_bReleaseAfterWorker = false;
        return false;
    }
    (void)engine.release();  // the worker owns it now
    return true;
}

std::uint64_t CWipeEngine::ComputeTotalSize(const QStringList& list) {
    std::uint64_t total = 0;
    for (const QString& path : list) {
        if (isSpecialName(path))
            continue;
        const std::optional<WipeItem> info = LookUpWipeItem(path);
        if (!info)
            continue;
        // Another volume mounted inside the selection is not wiped: nothing of it is counted.
        if (m_pBoundary && m_pBoundary->OutsideVolume(*info, std::nullopt))
            continue;
        if (S_ISDIR(info->mode)) {
            total = addSizes(total, ComputeTotalSize(folderEntries(path)));
        } else {
            // A link counts as a file of no data: it is deleted itself, never followed.
            const std::uint64_t size = S_ISREG(info->mode) ? info->size : 0;
            total = addSizes(total, size);
            ++m_nFileCount;
            if (m_pBoundary && S_ISREG(info->mode) && info->links > 1) {
                m_pBoundary->CountName(path, *info);
                m_linkedFiles.push_back({path, size, *info});
            }
        }
        m_arrPaths << path;
    }
    return total;
}

void CWipeEngine::DropFilesLinkedOutside() {
    for (const LinkedFile& file : m_linkedFiles) {
        if (m_pBoundary->Refusal(file.path, file.item).isEmpty())
            continue;
        if (m_arrPaths.removeOne(file.path)) {
            m_nTotalBytes = m_nTotalBytes > file.size ? m_nTotalBytes - file.size : 0;
            --m_nFileCount;
        }
    }
    m_linkedFiles.clear();
}

CancelGate* CWipeEngine::GetWorkerGate() {
    return IsRunning() && !m_bFreeSpaceRun ? m_pGate.get() : nullptr;
}

void CWipeEngine::CancelDelete() {
    // The gate is stopped: the worker ends the wipe at its checkpoint on its own, closes what it
    // has open, relists the browser and gives the commands back. Nothing here waits for it.
}

void CWipeEngine::ShowOutputLine(const QString& line) {
    if (m_pHost)
        m_pHost->ShowOutputLine(line);
}

void CWipeEngine::AddDeletedPath(const QString& path) {
    if (!path.isEmpty())
        m_arrPaths << path;
}

void CWipeEngine::RefreshBrowser() {
    if (m_pHost)
        m_pHost->RefreshBrowser();
}

void CWipeEngine::DeleteWorker() {
    RunDelete();
    RefreshBrowser();
    EndWorker();
}

void CWipeEngine::EndWorker() {
    if (m_pHost)
        m_pHost->EnableWipeCommands(true);
    const bool release = m_bReleaseAfterWorker;
    if (!release) {
        m_pSlot.reset();
        m_bRunning.store(false);
        return;
    }
    m_bRunning.store(false);
    // The progress window belongs to the GUI thread: the engine is destroyed there, after every
    // call this worker posted before. Its slot goes with it, so that a free slot means the engine
    // is gone too.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app->thread() != QThread::currentThread())
        QMetaObject::invokeMethod(
            app, [this] { delete this; }, Qt::QueuedConnection);
    else
        delete this;
}

void CWipeEngine::RunDelete() {
    m_nTempCounter = 0;
    m_tStart.store(m_clock());

    const QString& first = m_arrSelection.first();
    struct stat info {};
    const QString folder = statPath(first, info) ? folderOf(first) : first;
    m_strFileSystem = GetFileSystemName(folder);

    QStringList files;
    QStringList folders;
    for (const QString& path : m_arrSelection) {
        if (isSpecialName(path) || !statPath(path, info))
            continue;  // gone since the confirmation
        (S_ISDIR(info.st_mode) ? folders : files) << path;
    }
    m_arrPaths.clear();

    m_fsType = m_pFatScrubber->Init(folder, m_strFileSystem);
    m_pFatScrubber->RegisterFolder(folder, true);

    m_nWipedBytes = 0;
    const FileWipeSteps steps = m_bOwnSteps ? m_steps : DefaultFileWipeSteps(folder);
    const auto stop = [this, &steps] {
        if (m_pProgressDlg)
            m_pProgressDlg->EndDialog();
        // A file the cancel stopped in is kept, its content already overwritten in part.
        const QString stoppedIn = steps.stoppedIn ? steps.stoppedIn() : QString();
        if (m_pGate->IsStopped() && !stoppedIn.isEmpty())
            ShowWipeMessage(skarvel::FormatResString(res::IDS_CANCEL_KEPT_FILE, {stoppedIn}),
                            platform::PromptIcon::Warning);
    };
    if (!steps.wipeFileList(files))
        return stop();
    for (const QString& each : folders) {
        if (!m_pGate->ContinueWipe() || !steps.wipeFolder(each))
            return stop();
    }

    // From here on the wipe cannot be cancelled. A question already open is answered first.
    if (m_pProgressDlg)
        m_pProgressDlg->EnableCancel(false);
    if (!m_pGate->ContinueWipe())
        return stop();

    const bool ntfs = m_fsType == FsType::Ntfs;
    bool scrubbed = true;
    QString problem;
    if (ntfs) {
        m_pFatScrubber->Cleanup();
        // The program's check runs while the pass still holds the volume: once it is mounted
        // again, a check could not run.
        m_pMftScrubber->SetVolumeCheck(m_volumeCheck ? std::function<void(const QString&)>()
                                                     : RunChkdskOnHeld);
        scrubbed = RunMftScrubber(folder, false, problem);
        m_pMftScrubber->SetVolumeCheck({});
    } else {
        scrubbed = RunFatScrubber(folder, problem);
        m_pFatScrubber->Cleanup();
    }
    m_pFatScrubber->CloseVolume();
    if (ntfs && m_volumeCheck)
        m_volumeCheck(folder);

    const std::uint64_t now = m_clock();
    const std::uint64_t start = m_tStart.load();
    stop();

    // Traces of the deleted files left on the volume: no certificate says they are gone, and the
    // words say which may still be read there.
    if (!scrubbed) {
        ShowWipeMessage(problem + QLatin1Char('\n') +
                            skarvel::LoadResString(ntfs ? res::IDS_FILES_MFT_NOT_CLEARED
                                                        : res::IDS_FILES_FAT_NOT_CLEARED),
                        platform::PromptIcon::Warning);
        return;
    }

    if (m_pHost) {
        WipeSummary summary;
        // The mount point with its final slash, as a drive root is written: the certificate
        // leaves that last character out.
        summary.target = MountPointOf(folder);
        if (summary.target.isEmpty())
            summary.target = folder;
        if (!summary.target.endsWith(QLatin1Char('/')))
            summary.target += QLatin1Char('/');
        summary.method = GetMethodName(m_nMethod);
        summary.elapsedSeconds = static_cast<std::uint32_t>(now > start ? now - start : 0);
        // What was wiped: files kept (named to the user) do not count. A part of a KB counts
        // as a whole one, so that a small file is not reported as 0 KB.
        const std::uint64_t bytes = m_bOwnSteps ? m_nTotalBytes : m_nWipedBytes;
        const std::uint64_t kb = (bytes >> 10) + ((bytes & 1023) != 0 ? 1 : 0);
        summary.sizeKb = kb > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(kb);
        summary.paths = m_arrPaths;
        m_pHost->ShowSummary(summary);
    }
}

bool CWipeEngine::RunFatScrubber(const QString& folder, QString& problem) {
    QStringList told;
    m_pFatScrubber->SetProblemSink([&told](const QString& text) { told << text; });
    const bool scrubbed = m_pFatScrubber->Run(folder);
    m_pFatScrubber->SetProblemSink({});
    problem = told.join(QLatin1Char('\n'));
    if (!scrubbed && problem.isEmpty())
        problem = skarvel::FormatResString(res::IDS_NAMES_NOT_ALL_REMOVED, {folder});
    return scrubbed;
}

bool CWipeEngine::RunMftScrubber(const QString& folder, bool wipeAll, QString& problem) {
    QStringList told;
    m_pMftScrubber->SetProblemSink([&told](const QString& text) { told << text; });
    const bool scrubbed = m_pMftScrubber->Scrub(folder, wipeAll);
    m_pMftScrubber->SetProblemSink({});
    problem = told.join(QLatin1Char('\n'));
    if (!scrubbed && problem.isEmpty())
        problem = skarvel::FormatResString(res::IDS_MFT_NOT_ALL_CLEARED, {folder});
    return scrubbed && problem.isEmpty();
}
