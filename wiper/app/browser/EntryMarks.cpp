/*
 * Marks an entry hidden or system from its name and lstat mode, then from the volume's attribute
 * bits.
 */
#include "wiper/app/browser/EntryMarks.h"

#include <sys/stat.h>
#include <QFile>

#include "wiper/app/browser/FileAttributes.h"

EntryMarks ReadEntryMarks(const QByteArray& fullPath, mode_t mode) {
    EntryMarks marks;
    const QByteArray name = fullPath.mid(fullPath.lastIndexOf('/') + 1);
    marks.hidden = name.startsWith('.');
    marks.system = !S_ISREG(mode) && !S_ISDIR(mode) && !S_ISLNK(mode);
    // Links and special entries stop here, so attributes are read only for files and folders.
    if (S_ISLNK(mode) || marks.system)
        return marks;
    if (const auto attributes = ReadFileAttributes(QFile::decodeName(fullPath))) {
        marks.hidden = marks.hidden || (*attributes & fileattr::Hidden) != 0;
        marks.system = (*attributes & fileattr::System) != 0;
    }
    return marks;
}
