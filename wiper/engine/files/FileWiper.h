#pragma once
// Destroys files and folder trees on the file worker: takes each file over (PrepareForDelete),
// overwrites its data (a sparse file where it holds data, never its holes) and every named NTFS
// stream (where the mount opens them as "file:stream"; a file whose streams it gives only as
// attributes, or not at all, is kept untouched) with the wipe method, hides its name under
// thirty random names and a temporary name where the volume is not FAT, deletes it and reports
// it. On FAT the names are left to the FAT directory-entry scrubber, which also removes the
// folders handed to it.
//
// The walk goes through the descriptors of the folders it checked (WalkFolder): each entry is
// looked up, opened, renamed and deleted relative to its folder, after its device and inode were
// compared with those it was checked with. A folder moved away or replaced by a link while the
// wipe runs leads the wipe nowhere else: an entry replaced is kept and named; the files of a
// folder moved elsewhere are wiped where they went, but only a path that no longer leads anywhere
// is reported deleted (the folder is named once).
//
// Links (symbolic links, and any entry that is neither a regular file nor a folder) are never
// followed: the entry itself is deleted and nothing is written through it. A mount point inside a
// folder is never entered, and a file with a name outside the selection is never overwritten
// (WipeBoundary): each is named to the user once and kept; a folder that then still holds it
// stays, without a further message, and is not reported. A rename never replaces an existing
// file. A file whose overwrite failed or was stopped is kept (under the name it has at that
// moment), never deleted and never reported as deleted.
//
// An item the wiper cannot wipe safely is kept and named once, with its reason: a name that is
// not valid UTF-8 text (the program handles paths as text), a path longer than the system takes,
// a file another process holds open (it may write again after the overwrite; looked at again
// after the passes, before its name goes), a file the system keeps from changing (immutable or
// append-only), a file NTFS stores compressed (an overwrite would take other clusters). It is never
// reported as deleted, and the folders holding it are kept without a word of their own; the wipe
// goes on with the rest.
//
// While a file is overwritten the kernel keeps account of who opens it: a write lease is held on
// it from before its first pass to the moment it is emptied. A round of passes during which
// another program opened the file (and may have written to it) is followed by another round, and
// after the third such round the file is kept. Right before a file is emptied and right before it
// is deleted its name is looked at again: a file another program renamed, moved away or gave a
// further name meanwhile is not deleted, nor emptied when that is seen before; the message says
// what it now holds under which name.
//
// Threads: one FileWiper serves one wipe on its worker thread; the callbacks of its context are
// called on that thread. Cancel reaches it only through the context's gate, checked before every
// written block and before every file and folder; the wiper closes its own handles when stopped.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "wiper/engine/files/EntryFate.h"
#include "wiper/engine/files/WalkFolder.h"
#include "wiper/engine/files/WipeBoundary.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/ntfs/AlternateStreams.h"
#include "wiper/engine/passes/PassContext.h"
#include "wiper/engine/passes/PassRandom.h"
#include "wiper/engine/passes/WipeGate.h"
#include "wiper/engine/passes/WipeProgress.h"

class LeaseGate;

// Who else holds a file open: a program, by its short name and process id; else what the
// system tells of its use ("it is in use: /dev/loop3 is mounted on /mnt"); else neither: it is
// open elsewhere, but nobody holding it can be named.
struct OtherHolder {
    QString program;
    long long pid = 0;
    QString use;
};

// What one file wipe needs of the engine around it.
struct FileWipeContext {
    // The method that overwrites (borrowed; must outlive the wipe) and its display name for the
    // Output lines.
    CWipeMethod* method = nullptr;
    QString methodName;
    // File-system name of the volume ("NTFS" lists named streams) and whether it is FAT (names
    // left alone, folders handed to registerFatFolder).
    QString fileSystem;
    bool isFat = false;
    // Checked before every block, file and folder; none: the wipe always goes on.
    WipeGate* gate = nullptr;
    // The progress dialog: the main data of each file moves it, streams do not; none: nothing
    // is shown.
    WipeProgress* progress = nullptr;
    // The count line 61554 of the progress dialog; empty: not shown.
    std::function<void(const QString&)> setCountText;
    // One Output panel line 61489 per deleted file; empty: not shown.
    std::function<void(const QString&)> outputLine;
    // Every file and folder path deleted, as the wipe was asked for it (the certificate list);
    // empty: not kept.
    std::function<void(const QString&)> deletedPath;
    // A message box for the user (error icon, OK). Empty: a box on the GUI thread through
    // ShowWipeMessage.
    std::function<void(const QString&)> showMessage;
    // FAT: hands a wiped folder to the FAT scrubber, which removes it after the wipe; false
    // fails the folder. Empty: the folder is removed at once under its own name.
    std::function<bool(const QString&)> registerFatFolder;
    // The current local time for the Output lines, and the current whole second that seeds the
    // random names and passes.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    SecondsClock seconds = systemSeconds;
    // Files in the whole wipe (from the size scan); above 1 the count line is shown.
    int fileCount = 0;
    // Who else holds the regular file open at the descriptor, looked at before its passes and
    // again after them; nothing: nobody. Empty: not looked at.
    std::function<std::optional<OtherHolder>(int fd)> otherHolder;
    // Called with each regular file's path right before its passes (tests); empty: nothing.
    std::function<void(const QString& path)> beforePasses;
    // The size of every regular file deleted; empty: not counted.
    std::function<void(std::uint64_t bytes)> wipedBytes;
    // After each pass's flush of a file: what its own flush does not reach (VolumeSourceFlush);
    // empty: nothing more.
    std::function<bool()> afterFlush;
    // What the wipe may touch (the volume of its first path, the names the size scan counted);
    // none: mount points are refused, files with further links are wiped.
    std::shared_ptr<const WipeBoundary> boundary;
};

// The local time as the Output lines and the log show it (LogTimeText): "December 14, 2026,
// 09:05:03" in English.
QString FormatCurrentTime(const QDateTime& now);

class FileWiper {
public:
    explicit FileWiper(FileWipeContext context);

    // WipeFile for each path in order; the first false stops the list and is returned.
    bool WipeFileList(const QStringList& paths);
    // Overwrites, renames and deletes one file (or deletes one link). False when it could not
    // be wiped (the user was told why, except when the wipe was stopped) or was stopped; the
    // file is then kept. A path that no longer exists is skipped: true, nothing reported.
    bool WipeFile(const QString& path);
    // Wipes every file of the folder, then every subfolder (a failed subfolder does not stop
    // its siblings), then removes the folder; false when any of it failed or was stopped.
    bool WipeFolder(const QString& folder);

    // Makes the entry deletable by this process: the volume is writable, the folder holding it
    // too, the process owns the entry (or may act for its owner) and the owner may write it
    // (a missing write permission, FAT's read-only attribute, is added). False otherwise (the
    // caller shows 61566); also used on the first path before a wipe starts.
    bool PrepareForDelete(const QString& path);
    bool TakeOwnership(const QString& path);
    bool GrantFullAccess(const QString& path);

    // Up to thirty renames to random capital-letter names in the same folder (the first as long
    // as the current name, keeping the dot of its extension; the others 8.3); a file is truncated
    // to zero length before the first rename. The final full path; the last name that worked when a
    // rename is refused (61603 shown).
    QString ScrambleName(const QString& path, bool folder);
    // Renames to the temporary name of the counter (the counter advances on success); the new
    // full path, or the name unchanged when the rename failed (no message).
    QString RenameToTempName(const QString& path);
    // Deletes the file or link itself; false with 61570 on failure.
    bool DeleteWipedFile(const QString& path);

    // True once a check of the gate answered false: the wipe was cancelled.
    bool WasStopped() const { return m_bStopped; }
    // The file the wipe was stopped in while it was being overwritten: kept under its name, its
    // content overwritten in whole or in part. Empty when the stop came between two files.
    const QString& StoppedIn() const { return m_strStoppedIn; }
    // The items kept, each named to the user once with its reason, in the order they were met.
    const QStringList& Kept() const { return m_kept; }
    std::uint32_t TempCounter() const { return m_nTempCounter; }
    void SetTempCounter(std::uint32_t counter) { m_nTempCounter = counter; }
    int FilesDone() const { return m_nFilesDone; }

private:
    bool continueWipe();
    void message(const QString& text) const;
    // The passes over the open file; false (the user told, unless stopped) when they failed.
    bool wipeStep(int fd, std::uint64_t size, const QString& label, WipeProgress* progress,
                  WipeGate* gate);

    // A regular file being wiped: its entry in the folder and its link count when it was opened.
    struct WatchedFile {
        const WalkFolder& folder;
        QByteArray name;
        EntryId id;
        nlink_t links;
    };
    enum class Overwrite {
        Done,    // overwritten (and off FAT emptied); nobody else opened it meanwhile
        Kept,    // kept and named to the user
        Failed,  // failed (the user told) or stopped
    };
    // The passes over the open file and its streams, under a write lease of the kernel: a round
    // during which another program opened the file is followed by another (the file is kept after
    // the last); a file another program still holds, resized, renamed or gave a further name is
    // kept and named. Off FAT the file is emptied at the end, still under the lease.
    Overwrite overwriteWatched(const WatchedFile& file, const QString& path, int fd,
                               std::uint64_t size, const std::vector<StreamRecord>& streams);
    // One round: the main data (moving the progress given) and every stream, checked by the gate.
    Overwrite passesOnce(const WatchedFile& file, const QString& path, int fd, std::uint64_t size,
                         const std::vector<StreamRecord>& streams, WipeProgress* progress,
                         LeaseGate& gate);
    // Keeps the file whose name another program changed, saying what happened to it and what it
    // now holds (emptied: its data and size were already gone).
    void keepForItsFate(const QString& path, const WalkFolder& folder, const EntryFate& fate,
                        bool emptied);
    // The entry of that name in the folder, shown as path; expected: the entry the walk found
    // there, or the item as the user chose it (none: not known).
    bool wipeEntry(const WalkFolder& folder, const QByteArray& name, const QString& path,
                   std::optional<EntryId> expected, std::optional<dev_t> parentDevice);
    bool wipeFolderAt(const WalkFolder& parent, const QByteArray& name, const QString& folder,
                      std::optional<EntryId> expected, std::optional<dev_t> parentDevice);
    bool prepareAt(const WalkFolder& folder, const QByteArray& name, EntryId id);
    // The renames of ScrambleName and RenameToTempName on the entry in the folder; the name it
    // ends with.
    QByteArray scrambleAt(const WalkFolder& folder, const QByteArray& name, EntryId id);
    QByteArray tempNameAt(const WalkFolder& folder, const QByteArray& name, EntryId id);
    // Why the open regular file cannot be wiped where it lies (immutable, append-only, compressed
    // by NTFS); empty when it can.
    QString unchangeableReason(int fd, const QString& path) const;
    // Keeps and names the regular file when it cannot be wiped where it lies.
    bool keptWhereItLies(const WalkFolder& folder, const QByteArray& name, EntryId id,
                         const QString& path);
    // Why the file open at fd cannot be deleted because another holds it (before the passes,
    // or after them: overwritten); empty when nobody else does.
    QString heldElsewhere(int fd, const QString& path, bool overwritten) const;
    // The entry the user chose at path, as the boundary noted it; nothing when not noted.
    std::optional<EntryId> chosenId(const QString& path) const;
    // The file (or folder with all it holds) the user chose at path, through the folder holding
    // it; a folder that cannot be opened is told of, unless the item is gone.
    bool wipeChosen(const QString& path, bool folder);
    // Keeps an entry another took the place of; names once a folder its path no longer leads to.
    void keepReplaced(const QString& path);
    void noteMoved(const WalkFolder& folder);
    void reportDeleted(const QString& path);
    QChar randomCapital();
    // Keeps the item: the user is told why (text), and it is never reported as deleted.
    void keep(const QString& path, const QString& text);
    // Why an entry whose name in the file system is rawName, at path, cannot be wiped by its
    // path; empty when it can.
    static QString refusalOf(const QByteArray& rawName, const QString& path);
    // True when the item must be left alone: the user is told why, once.
    bool refuse(const QString& path, const WipeItem& item, std::optional<dev_t> parentDevice);

    FileWipeContext m_context;
    std::uint32_t m_nTempCounter = 0;
    int m_nFilesDone = 0;
    // Items left alone so far, each named to the user once.
    int m_nRefused = 0;
    bool m_bStopped = false;
    QString m_strStoppedIn;
    QStringList m_kept;
    // The folders named as moved, by device and inode.
    std::set<std::pair<dev_t, ino_t>> m_movedFolders;
    WipeBoundary m_defaultBoundary;
    // The random names: seeded with the current second at the first scramble of this wipe.
    PassRandom m_random;
    bool m_bRandomSeeded = false;
};
