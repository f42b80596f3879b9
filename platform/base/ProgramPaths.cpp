/*
 * Gives the executable's folder, read from the /proc/self/exe link or set by setProgramFolder,
 * always ending in '/'.
 */
#include "platform/base/ProgramPaths.h"

#include <filesystem>

namespace platform {
namespace {
std::string& overridden() {
    static std::string folder;
    return folder;
}
}  // namespace

std::string programFolder() {
    if (!overridden().empty())
        return overridden();
    std::error_code ec;
    // On failure the current folder "./" is used; e.g. "/opt/x/bin/prog" gives "/opt/x/bin/".
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "./";
    std::string folder = exe.parent_path().string();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

void setProgramFolder(const std::string& folder) {
    overridden() = folder;
    if (!folder.empty() && folder.back() != '/')
        overridden() += '/';
}

}  // namespace platform
