/*
 * Decides whether a file could be run as a program when opened with its default application, using
 * three checks in order of cost: the executable permission, a fixed list of name extensions, and
 * the MIME database by content and then by name. The MIME check goes by inheritance, so any
 * subtype of a listed type counts too. A single match from any check is enough.
 */
#include "platform/desktop/SafeOpen.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>
#include <array>

namespace {

// Types whose default application may execute them, with their subtypes (every script type
// is a subtype of application/x-executable).
constexpr std::array kRunnableTypes = {
    "application/x-executable",
    "application/x-pie-executable",
    "application/x-sharedlib",
    "application/x-object",
    "application/x-desktop",
    "application/x-shellscript",
    "application/x-perl",
    "application/x-ruby",
    "application/x-php",
    "text/x-python",
    "text/x-python3",
    "application/x-python-bytecode",
    "text/tcl",
    "text/vbscript",
    "application/ecmascript",
    "application/javascript",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/vnd.microsoft.portable-executable",
    "application/x-msi",
    "application/x-ms-shortcut",
    "text/x-ms-regedit",
    "application/x-java-archive",
    "application/x-java",
    "application/x-java-jnlp-file",
    "application/vnd.appimage",
    "application/x-iso9660-appimage",
    "application/vnd.flatpak",
    "application/vnd.flatpak.ref",
    "application/vnd.flatpak.repo",
    "application/vnd.snap",
    "application/vnd.debian.binary-package",
    "application/x-rpm",
};

// Names the type database may not know as programs on this system.
constexpr std::array kRunnableExtensions = {"bat", "cmd", "com",     "cpl",     "exe", "dll", "hta",
                                            "jar", "js",  "jse",     "lnk",     "msi", "msp", "pif",
                                            "ps1", "reg", "run",     "scr",     "sh",  "vbe", "vbs",
                                            "wsf", "wsh", "desktop", "appimage"};

bool runnableType(const QMimeType& type) {
    // An unrecognised type is invalid and counts as not runnable, leaving the decision to the
    // other checks.
    if (!type.isValid())
        return false;
    // Data formats that the database files under the script types (JSON under JavaScript).
    if (type.inherits(QStringLiteral("application/json")))
        return false;
    for (const char* name : kRunnableTypes)
        if (type.inherits(QLatin1String(name)))
            return true;
    return false;
}

}  // namespace

bool MightRunAsProgram(const QString& path) {
    const QFileInfo info(path);
    // Any file the permissions mark executable counts, whatever its content.
    if (info.isExecutable())
        return true;
    // Lowercased so "SETUP.EXE" matches "exe"; the suffix follows the last dot, so "a.tar.sh"
    // gives "sh".
    const QString extension = info.suffix().toLower();
    for (const char* runnable : kRunnableExtensions)
        if (extension == QLatin1String(runnable))
            return true;
    // Content is checked first; the name-only check then catches files whose content is not
    // recognised but whose name is, e.g. an empty file named run.py.
    static const QMimeDatabase database;
    return runnableType(database.mimeTypeForFile(path, QMimeDatabase::MatchContent)) ||
           runnableType(database.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension));
}
