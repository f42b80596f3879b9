#pragma once
// The deletion engine: the fourteen methods, the default method, and the wipe of a list of
// files and folders on a worker thread of its own.
//
// A wipe: StartDelete (GUI thread) checks the first path and probes that its medium takes a
// rename, scans the sizes, has the user confirm, shows the progress window and starts the file
// worker. The worker wipes the files, then the folders, clears what the file system keeps of
// them (FAT directory entries, or NTFS MFT records followed by a volume check), shows the
// summary (and from it the certificate), relists the browser and gives the wipe commands back.
// Cancel holds the worker at its gate (between two blocks or two files); after Yes the worker
// stops there itself: it closes what it has open and leaves no temporary name behind, with no
// clean-up and no summary. One wipe runs at a time in the whole program. The wipe stays on the
// volume of its first path: mount points inside the selection and files with a name outside it
// are left out of the scan and left alone by the worker, which names each (WipeBoundary).
//
// A free-space wipe: StartWipeFreeSpace (GUI thread) reads the free bytes of the volume, shows
// the drive progress window and starts the free-space worker. The worker fills the free space
// with fill files "WipeSpace/<group>/Vorquelm n" (1 MB each, the last one the rest; a group
// folder holds at most FillFilesPerFolder files, so that no directory's entry limit stops the
// fill), overwrites each with the method as soon as it is written, deletes them, clears the
// volume's deleted metadata (every deleted FAT directory entry, or every free NTFS MFT record),
// removes its folders and tells "Wipe is Complete" with the certificate, or tells that the fill
// did not reach the free space (then no certificate). Fill files and folders are only ever
// created anew (never a file or link that exists), and made, written and removed only through
// descriptors of the folders the wipe made on the volume (FillFolder): only bytes written through
// them count as overwritten, and what no longer stands where it was made is left alone and named.
// Each pass of a fill file reaches the medium before the next overwrites it, and the last ones
// with one flush of the volume when the fill is over. The removable volume is looked up once per
// wipe; the volume lock of the clean-up asks who uses it. A "WipeSpace" that exists before the
// wipe is left alone and the wipe refused. Cancel during the fill stops the worker at its gate;
// the worker then deletes its fill files and folders itself.
//
// Threads: GUI thread, except where an operation says otherwise. The worker reaches windows only
// through the host. An engine must not be destroyed while its worker runs, except by the worker's
// own release (StartDeleteRequest).
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "platform/desktop/Profile.h"
#include "platform/devices/MediumIdentity.h"
#include "platform/devices/RemovableVolumes.h"
#include "wiper/engine/CancelGate.h"
#include "wiper/engine/DriveProgressWindow.h"
#include "wiper/engine/FillFolder.h"
#include "wiper/engine/WipeEngineHost.h"
#include "wiper/engine/WipeEngineLink.h"
#include "wiper/engine/WipeProgressWindow.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/engine/fat/FatScrubber.h"
#include "wiper/engine/files/WipeBoundary.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/methods/SessionMethod.h"
#include "wiper/engine/ntfs/MftScrubber.h"
#include "wiper/engine/passes/PassContext.h"

// The per-file work of a wipe (wiping one file or one folder tree), replaceable for tests.
struct FileWipeSteps {
    // Makes the path deletable; false when it cannot be (the caller tells the user). GUI thread
    // (the first path) or worker.
    std::function<bool(const QString& path)> prepareForDelete;
    // Worker: wipes the files in order; the first false stops the list (the user was told why,
    // or the wipe was cancelled).
    std::function<bool(const QStringList& files)> wipeFileList;
    // Worker: wipes a folder tree; false as above.
    std::function<bool(const QString& folder)> wipeFolder;
    // Worker, after a stop: the file the wipe stopped in while overwriting it (kept under its
    // name); empty, or an empty function: none.
    std::function<QString()> stoppedIn;
};

class CWipeEngine : public WipeEngineLink {
public:
    // Reads the default method from the profile; both are borrowed and must outlive the engine.
    CWipeEngine(platform::Profile& profile, const SessionMethod& session);
    ~CWipeEngine() override;
    CWipeEngine(const CWipeEngine&) = delete;
    CWipeEngine& operator=(const CWipeEngine&) = delete;

    int GetMethodCount() const;
    // The name of the method at the index; any other index gives the default method's name.
    QString GetMethodName(int index) const;
    int GetDefaultMethod() const;
    // The method a wipe started now without a method of its own uses: the choice of this run,
    // else the default.
    int MethodInForce() const { return ChooseMethod(-1); }
    // False, and nothing changes, for an index outside the table.
    bool SetDefaultMethod(int index);
    // The Random Write pass count of the next wipe of this engine (file or free space), 1 to 9;
    // a count outside is taken as the nearest of the two. 1 until set.
    void SetRandomPasses(int n);
    // The methods in index order.
    const std::vector<std::unique_ptr<CWipeMethod>>& Methods() const { return m_arrMethods; }

    // The windows the engine reports to; not owned; none = nothing is shown and nothing is
    // asked (a headless wipe is confirmed by its caller).
    void SetHost(WipeEngineHost* host) { m_pHost = host; }
    // The same, owned by the engine (a request engine keeps its windows' host with it).
    void SetHost(std::unique_ptr<WipeEngineHost> host);
    // Wipes the paths (copied) with the method at the index, or -1 for the choice of this run or
    // else the default; true when the worker started. The caller keeps the engine and must not
    // destroy it before the worker has ended (IsRunning false).
    bool StartDelete(const QStringList& paths, int method);
    // The same for a request engine: when the worker started, it takes the engine and releases
    // it after it ends (on the GUI thread when there is one); otherwise the caller keeps it.
    static bool StartDeleteRequest(std::unique_ptr<CWipeEngine>& engine, const QStringList& paths,
                                   int method);
    // Fills the free space of the volume mounted at root with fill files overwritten by the
    // method of this run (else the default), deletes them, clears the volume's deleted metadata
    // and shows the certificate; true when the worker started. False, and nothing is changed,
    // when a wipe runs, the free space cannot be read, the progress window cannot be made, or
    // (the user is told) the root is not the mount point of a listed removable volume off the
    // system's disks, its FAT file system does not read as sound, or a "WipeSpace" already
    // exists at the root. The caller keeps the engine as for StartDelete. With no host the wipe
    // runs without windows (messages still go to ShowWipeMessage).
    bool StartWipeFreeSpace(const QString& root);
    // The same for a request engine, which the worker takes and releases after it ends.
    static bool StartWipeFreeSpaceRequest(std::unique_ptr<CWipeEngine>& engine,
                                          const QString& root);
    // Claims the program's one wipe slot for this engine's next free-space wipe, so that nothing
    // else can start between a format and the wipe that follows it; false when a wipe runs. The
    // slot is held until that wipe ends or the engine goes.
    bool ReserveWipeSlot();
    // Why a free-space wipe of the volume at root could not start after a format of it (a wipe
    // runs, or the free space cannot be read); nothing when it can.
    std::optional<QString> WhyNoDriveWipe(const QString& root) const;
    // True from the start of the worker until it has ended; any thread.
    bool IsRunning() const { return m_bRunning.load(); }

    // WipeEngineLink, for the progress window's Cancel.
    std::uint64_t GetStartTime() const override { return m_tStart.load(); }
    CancelGate* GetWorkerGate() override;
    CancelGate* GetFreeSpaceWorkerGate() override;
    void CancelDelete() override;
    void CancelWipeFreeSpace() override;

    // The free-space wipe's certificate title: the drive-wipe title when set (Wipe Drive), else
    // the free-space title. Set before StartWipeFreeSpace.
    void SetReportTitleFlag(bool flag) { m_bReportTitleFlag = flag; }
    bool ReportTitleFlag() const { return m_bReportTitleFlag; }
    // The root and the free bytes of the last free-space wipe; its fill files while they exist.
    const QString& DriveRoot() const { return m_strDriveRoot; }
    std::uint64_t FreeBytes() const { return m_nFreeBytes; }
    const QStringList& TempFiles() const { return m_arrTempFiles; }

    // Every file and folder found by the size scan (during StartDelete), then every path wiped.
    const QStringList& Paths() const { return m_arrPaths; }
    std::uint64_t TotalBytes() const { return m_nTotalBytes; }
    int FileCount() const { return m_nFileCount; }
    int Method() const { return m_nMethod; }

    // Worker: a line in the Output panel; the path of a wiped file or folder.
    void ShowOutputLine(const QString& line);
    void AddDeletedPath(const QString& path);
    // Worker: relists the browser the wipe started from.
    void RefreshBrowser();

    // Seams: the clock of the start time and the seed; the scrubbers and the volume check; the
    // per-file work. Set before StartDelete.
    void SetClock(SecondsClock clock) { m_clock = std::move(clock); }
    void SetScrubbers(std::unique_ptr<FatScrubber> fat, std::unique_ptr<MftScrubber> mft);
    // Replaces the volume check after an NTFS file wipe (the program's runs ntfsfix on the volume
    // while the MFT pass holds it) by one called with the wiped folder after the pass (tests).
    void SetVolumeCheck(std::function<void(const QString& folder)> check) {
        m_volumeCheck = std::move(check);
    }
    // Called on the worker with each regular file's path right before its passes (tests: a
    // change made to the volume at that moment). Set before StartDelete.
    void SetBeforePasses(std::function<void(const QString& path)> hook) {
        m_beforePasses = std::move(hook);
    }
    void SetFileWipeSteps(FileWipeSteps steps) {
        m_steps = std::move(steps);
        m_bOwnSteps = true;
    }
    // The free bytes of the volume at a root (total free, not the caller's share; nothing when
    // they cannot be read); statvfs by default. Set before StartWipeFreeSpace.
    using FreeSpaceQuery = std::function<std::optional<std::uint64_t>(const QString& root)>;
    void SetFreeSpaceQuery(FreeSpaceQuery query) { m_freeSpace = std::move(query); }
    // The free bytes of the volume at a root by statvfs, or where the file system tells no sizes
    // the size of its medium (a removable volume looked up, or the source given).
    // How many fill files one group folder of "WipeSpace" holds (64 by default; at least 1).
    void SetFillFilesPerFolder(int count) { m_nFilesPerFolder = count < 1 ? 1 : count; }
    static std::optional<std::uint64_t> VolumeFreeBytes(const QString& root,
                                                        const std::string& source = {});
    // The removable volumes a free-space root must be the mount point of; the machine's
    // (platform::RemovableVolumes::current) by default. Set before StartWipeFreeSpace.
    using VolumeSource = std::function<platform::RemovableVolumes()>;
    void SetVolumeSource(VolumeSource source) { m_volumes = std::move(source); }
    // Whether the medium of the volume at a free-space root is used by anything but that mount:
    // the reason, empty when nothing else uses it (platform::VolumeLock::InUse by default; tests
    // of made-up volumes give their own). Set before StartWipeFreeSpace.
    using MediumCheck = std::function<QString(const QString& mountPoint)>;
    void SetMediumCheck(MediumCheck check) { m_mediumInUse = std::move(check); }

protected:
    // Adds the sizes of the listed paths and lists them (contents before their folder); a mount
    // point is neither entered nor listed, and every name of a file with further links is
    // counted in the boundary.
    std::uint64_t ComputeTotalSize(const QStringList& list);
    // After the scan: the files with a name outside the selection leave the list, the total and
    // the count (the worker names them when it comes to them).
    void DropFilesLinkedOutside();
    // The worker thread: RunDelete, then refresh, commands back and the end of the request.
    void DeleteWorker();
    void RunDelete();
    // The per-file work of the running wipe on this engine's method, gate, window and lists,
    // for the volume RunDelete found.
    FileWipeSteps DefaultFileWipeSteps(const QString& folder);
    bool PrepareForDelete(const QString& path);
    // Shows a message box with the text (any thread).
    void ShowMessage(const QString& text) const;
    // Whether the medium of the first path takes a rename, tried on the path itself when it is a
    // file, else on a file of this program's own beside it; false after a message (refused when
    // the medium refuses).
    bool ProbeMedium(const QString& first, const QString& refused) const;
    // Why nothing may be written on the volume of the first path: a FAT volume that is not
    // consistent, or cannot be read to check it (the message for the user); nothing otherwise.
    std::optional<QString> FatVolumeRefusal(const QString& first) const;
    // Runs the FAT scrubber on the folder; false, with what was left undone in problem, when the
    // names of the deleted files could not all be removed.
    bool RunFatScrubber(const QString& folder, QString& problem);
    // Runs the MFT scrubber on the volume of the folder; false, with what it told in problem,
    // when the pass failed or told anything (a record left as it was, a check not run).
    bool RunMftScrubber(const QString& folder, bool wipeAll, QString& problem);
    int ChooseMethod(int method) const;
    // The end of either worker: commands back, the slot given back, the engine released when it
    // belongs to the worker.
    void EndWorker();

    // The free-space worker; the fill (false when it was stopped); the last fill file, which
    // takes the rest (true, also when it could not be made).
    void WipeFreeSpaceWorker();
    bool FillFreeSpace(std::uint64_t freeBytes, const QString& root);
    bool WriteRemainderFile(std::uint64_t rest, std::uint64_t before, const QString& root,
                            int number, QStringList& list);
    // Fill helpers: makes the group folder of a fill file current (made when it is the first of
    // its group; false when it could not be made); one fill file made anew and written with the
    // method's passes, the first of which takes the free space (false when stopped).
    bool FillFolderOf(int number);
    bool WriteFillFile(const QString& name, std::uint64_t size, std::uint64_t before,
                       QStringList& list);
    // Deletes the fill files and removes the fill folders through the fill folder's descriptors
    // (after a cancel, or what the metadata clean-up left); what stays is added to m_fillLeft.
    void RemoveFillFiles();
    void RemoveFillFolders();
    // The metadata clean-up after the fill files are gone, on the volume mounted at mountPoint;
    // false, with what it told in problem, when names of deleted files may be left.
    bool CleanUpFillVolume(const QString& mountPoint, QString& problem);
    // The free bytes of the volume at the root now: the query set for tests, else the file
    // system's count, or where it tells none the size of the volume's medium.
    std::optional<std::uint64_t> FreeBytesNow(const QString& root) const;
    // The first failure that fails the fill (a method that could not overwrite, a fill folder
    // not made); the first file not made or written whole (fails the fill only while the volume
    // still has free space).
    void NoteFillError(const QString& error);
    // Why the free space at the root (without its final slash) is not wiped, before anything is
    // written; nothing when it may be. Keeps the root's device for the fill.
    std::optional<QString> CheckFreeSpaceRoot(const QString& drive);
    void NoteWriteError(const QString& error);
    // Why the volume of the free-space wipe is no longer the one it started on (gone, or another
    // one mounted there); nothing while it is.
    std::optional<QString> VolumeGone() const;

    platform::Profile& m_profile;
    const SessionMethod& m_session;

    std::uint32_t m_nTempCounter = 0;
    QString m_strMethodName;
    std::uint64_t m_nTotalBytes = 0;
    QStringList m_arrSelection;
    QStringList m_arrPaths;
    int m_nMethod = -1;
    std::vector<std::unique_ptr<CWipeMethod>> m_arrMethods;
    std::unique_ptr<WipeProgressWindow> m_pProgressDlg;
    std::thread m_worker;
    std::atomic<std::uint64_t> m_tStart{0};
    // One random pass unless the user chose more: the count Random Write gets from every entry.
    int m_nRandomPasses = 1;
    QString m_strFileSystem;
    FsType m_fsType = FsType::Unknown;
    int m_nFilesDone = 0;
    int m_nFileCount = 0;
    int m_nDefaultMethod = 2;

    WipeEngineHost* m_pHost = nullptr;
    std::unique_ptr<WipeEngineHost> m_pOwnedHost;
    std::unique_ptr<CancelGate> m_pGate;
    std::unique_ptr<WipeSlot> m_pSlot;
    std::atomic<bool> m_bRunning{false};
    // Set by StartDeleteRequest: the worker releases the engine when it ends.
    bool m_bReleaseAfterWorker = false;
    SecondsClock m_clock = systemSeconds;
    std::unique_ptr<FatScrubber> m_pFatScrubber;
    std::unique_ptr<MftScrubber> m_pMftScrubber;
    std::function<void(const QString& folder)> m_volumeCheck;
    FileWipeSteps m_steps;
    std::function<void(const QString& path)> m_beforePasses;
    bool m_bOwnSteps = false;
    // Bytes of the files the running file wipe deleted (the per-file work of the engine's own).
    std::uint64_t m_nWipedBytes = 0;
    // The slot claimed by ReserveWipeSlot for the next free-space wipe.
    std::unique_ptr<WipeSlot> m_pReservedSlot;
    // What the running file wipe may touch, made from its first path and filled by the scan.
    std::shared_ptr<WipeBoundary> m_pBoundary;
    struct LinkedFile {
        QString path;
        std::uint64_t size = 0;
        WipeItem item;
    };
    std::vector<LinkedFile> m_linkedFiles;

    // The free-space wipe.
    bool m_bReportTitleFlag = false;
    // After the fill: the flush of the volume's medium its own flush does not reach
    // (VolumeSourceFlush); empty: nothing more. Also made after every pass a later pass overwrites.
    std::function<bool()> m_fillFlush;
    QString m_strDriveRoot;
    std::uint64_t m_nFreeBytes = 0;
    QStringList m_arrTempFiles;
    // "WipeSpace", its group folders and fill files, made by this wipe.
    std::unique_ptr<FillFolder> m_pFill;
    // The number of the current group folder (0: none yet).
    int m_nGroup = 0;
    bool m_bGroupMade = false;
    // Bytes the fill wrote through its descriptors; the first failures of the fill (empty when
    // none); what of the fill could not be removed or was left alone.
    std::uint64_t m_nFillWritten = 0;
    QString m_strFillError;
    QString m_strWriteError;
    QStringList m_fillLeft;
    // The volume refused a write: no further fill file is made.
    bool m_bFillEnded = false;
    bool m_bFreeSpaceRun = false;
    // Small folders keep the fill linear: a FAT folder is searched through on every write that
    // changes a file's size in it (fusefat: a folder of 1,000 fill files made a 1 GiB fill
    // grow with the square of the free space).
    int m_nFilesPerFolder = 64;
    DriveProgressWindow* m_pDriveDlg = nullptr;
    FreeSpaceQuery m_freeSpace;
    VolumeSource m_volumes = [] { return platform::RemovableVolumes::current(); };
    MediumCheck m_mediumInUse;
    // The device of the free-space root when the wipe started: the fill goes there only.
    dev_t m_rootDevice = 0;
    // The medium of the removable volume at the root, as the volume list gave it when the wipe
    // started (asked once per wipe).
    std::string m_freeSpaceSource;
    // The kernel's identity of that source, taken when the volume was checked; empty when it
    // could not be told.
    std::optional<TMediumIdentity> m_freeSpaceMedium;
};
