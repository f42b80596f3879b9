/*
 * Finds which other process holds a file under the volume's folder. Refresh builds a map from file
 * path to holding process out of the process table, and HolderOf refreshes it when it is stale.
 * Both sides compare paths resolved by linkFree.
 */
#include "wiper/engine/OpenFileHolders.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The path without links and "..", as a descriptor's link names the file.
std::string linkFree(const std::string& path) {
    // When the path cannot be resolved, it is compared as given.
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

// A strict descendant only: for the folder "/mnt/a", "/mnt/a/x" passes, while "/mnt/ab/x" and
// "/mnt/a" itself do not; for "/" any longer path passes.
bool inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

}  // namespace

OpenFileHolders::OpenFileHolders(const QString& folder, std::chrono::milliseconds refresh,
                                 std::chrono::milliseconds lasting, std::string procRoot)
    : m_folder(linkFree(QFile::encodeName(folder).toStdString())),
      m_refresh(refresh),
      m_lasting(lasting),
      m_procRoot(std::move(procRoot)) {}

void OpenFileHolders::Refresh() {
    m_held.clear();
    for (const platform::ProcessInfo& process : platform::processesInside(m_folder, m_procRoot))
        for (const std::string& file : platform::filesHeldBy(process.pid, m_procRoot))
            if (inside(file, m_folder))
                m_held.emplace(file, process);
    m_taken = std::chrono::steady_clock::now();
}

std::optional<OtherHolder> OpenFileHolders::HolderOf(const QString& path, bool again) {
    // The table is read on the first call, on request, or once refresh has elapsed since it was
    // last read.
    if (again || !m_taken || std::chrono::steady_clock::now() - *m_taken >= m_refresh)
        Refresh();
    const std::string file = linkFree(QFile::encodeName(path).toStdString());
    if (m_held.find(file) == m_held.end())
        return std::nullopt;
    const std::vector<platform::ProcessInfo> holders =
        platform::lastingHolders(file, m_lasting, 0, m_procRoot);
    if (holders.empty()) {
        // No lasting holder: the file is dropped, so calls before the next refresh answer at once.
        m_held.erase(file);
        return std::nullopt;
    }
    const platform::ProcessInfo& holder = holders.front();
    return OtherHolder{QString::fromStdString(holder.name), static_cast<long long>(holder.pid)};
}
