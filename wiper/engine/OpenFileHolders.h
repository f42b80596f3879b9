#pragma once
// Which other process holds a file of a volume open, for the file wipe: a file another process
// holds may be written again after it was overwritten, and what it writes stays on the volume
// once the file is deleted. The open files under the volume's folder are read from the process
// table at most once per refresh interval; a file found held is looked at again for a moment, so
// that a process that only looks in (a thumbnailer, a probe) does not count.
//
// Threads: one wipe's worker.

#include <QString>
#include <chrono>
#include <map>
#include <optional>
#include <string>

#include "platform/devices/ProcessTable.h"
#include "wiper/engine/FileWiper.h"

class OpenFileHolders {
public:
    // folder: where the wiped files lie (the volume's mount point); procRoot: the process table.
    explicit OpenFileHolders(const QString& folder,
                             std::chrono::milliseconds refresh = std::chrono::seconds(1),
                             std::chrono::milliseconds lasting = std::chrono::seconds(2),
                             std::string procRoot = "/proc");

    // The other process holding the file at path open; nothing when none does. again: the
    // process table is read anew, however recently it was read.
    std::optional<OtherHolder> HolderOf(const QString& path, bool again = false);

private:
    void Refresh();

    std::string m_folder;
    std::chrono::milliseconds m_refresh;
    std::chrono::milliseconds m_lasting;
    std::string m_procRoot;
    std::map<std::string, platform::ProcessInfo> m_held;
    std::optional<std::chrono::steady_clock::time_point> m_taken;
};
