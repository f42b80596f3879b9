#pragma once
// What the program asks of the desktop shell: icons and type names of file names, free space
// of a file system, and opening a file or a web address with its default application.
//
// Icons are kept as freedesktop icon names in one list the whole program shares; an icon index
// is a position in that list and stays valid for the run. The GUI turns a name into a picture
// (QIcon::fromTheme) at the size of the list it draws from. Type names come from the MIME
// database by the file's name alone, so the file need not exist.
//
// Threads: GUI thread only (the icon list is unsynchronised; the open handlers start
// applications from the GUI), except diskFreeBytes, which keeps no state and may be called from
// any thread. The handlers are installed on the GUI thread before any worker starts.

#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>

namespace platform {

// One of the two shared icon lists; both use the same indices.
struct ShellIconList {
    int iconSize = 16;  // pixels: 16 for the small list, 32 for the large one
};

const ShellIconList& shellIconList(bool large);

// The index of the icon for a file or folder name, added to the list on first use.
int shellIconIndex(const QString& fileName, bool isFolder);

// The icon name at an index ("image-jpeg") and the generic name to fall back on
// ("image-x-generic"); empty for an index the list does not hold.
QString shellIconName(int index);
QString shellGenericIconName(int index);

// The readable type name of a file or folder name ("JPEG image").
QString shellTypeName(const QString& fileName, bool isFolder);

// Bytes free to the calling user on the file system holding path; 0 when it cannot be asked.
std::uint64_t diskFreeBytes(const QString& path);

// Opens a file with its default application. The GUI installs the function that does it; the
// shell stand-in only checks the file and reports the result.
using OpenFileHandler = std::function<bool(const QString& file, const QString& parameters,
                                           const QString& folder, int showCommand)>;
OpenFileHandler setOpenFileHandler(OpenFileHandler handler);

// How a window opens (the show commands, with the values of the system the programs were first
// written for); also what a main window records of its last state.
enum : int {
    kShowNormal = 1,
    kShowMinimized = 2,
    kShowMaximized = 3,
    kShow = 5,
};

// Result codes of openWithDefaultApplication: above 32 means success.
enum : int {
    kShellErrorFileNotFound = 2,
    kShellErrorNoAssociation = 31,
    kShellSuccess = 42,
};
// A relative file name is taken relative to folder.
int openWithDefaultApplication(const QString& file, const QString& parameters,
                               const QString& folder, int showCommand);

// Opens a web address with the default browser. The GUI installs the function that does it.
using OpenUrlHandler = std::function<bool(const QUrl& address)>;
OpenUrlHandler setOpenUrlHandler(OpenUrlHandler handler);

// Only a well-formed http or https address with a host is handed to the handler; anything else
// (a local file, another scheme, a text with blanks) is refused. False when refused, when no
// handler is installed or when the handler fails.
bool openWebAddress(const QString& address);

}  // namespace platform
