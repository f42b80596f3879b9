#pragma once
// The volume check after a file wipe on NTFS: ntfsfix -d (repair, clear the dirty flag) on the
// medium behind a drive letter, or on the source of a volume the wipe holds unmounted (the MFT
// pass runs it before it mounts the volume again), started with an argument list (never through
// a shell) while that medium is not mounted. The outcome of the check is kept in a flag and never
// shown; only the failures to start it are shown (program missing, volume not found).
//
// Threads: the file worker runs the check and waits for it; its messages go through
// ShowWin32Error and the prompt service, which reach the GUI thread.

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

// What a drive letter stands for, as the check needs it.
struct ChkdskVolume {
    std::string device;      // the node ("/dev/sdb1") or image file
    std::string fileSystem;  // the kernel's name of its file system ("ntfs"), empty when none
    bool mounted = false;
};

// Finds the volume of a letter; on failure gives nothing and sets the error code (errno value).
using ChkdskVolumeQuery = std::function<std::optional<ChkdskVolume>(char letter, int& error)>;

namespace platform {
class DriveMap;
}

// The volume of a letter of the drive map: its node or image file, whether it is mounted, and the
// file system found at its start; ENODEV when the map has no such letter.
std::optional<ChkdskVolume> ChkdskVolumeOf(const platform::DriveMap& map, char letter, int& error);

class ChkdskRunner {
public:
    // searchDirs: folders where the check program is looked for; empty: the PATH.
    explicit ChkdskRunner(ChkdskVolumeQuery query, QStringList searchDirs = {});

    // Looks the check program up; once found it is kept for the rest of the run.
    bool LoadChkdskEntry();

    // Runs the check on the volume of the letter and waits for it; the caller uses no result.
    void RunChkdsk(const char* letter);
    // Runs the check on a device node or image file that the caller holds unmounted (locked for
    // raw access, the exclusive descriptor of a device let go) and waits for it.
    void RunChkdskOnHeld(const QString& source);

    // Set when a check reported success; never cleared.
    bool succeeded() const { return succeeded_; }
    // How many checks reported success.
    int succeededCount() const { return succeededCount_; }

private:
    void run(const std::string& device);

    ChkdskVolumeQuery query_;
    QStringList searchDirs_;
    QString program_;
    bool succeeded_ = false;
    int succeededCount_ = 0;
};

inline constexpr const char* kChkdskProgram = "ntfsfix";

// The program's check, on the drive map of the run and the PATH.
ChkdskRunner& programChkdsk();

// The check on the program's runner.
void RunChkdsk(const char* letter);
// The check on the program's runner, of a source held unmounted.
void RunChkdskOnHeld(const QString& source);
