#pragma once
// One row of the browser view: a file, folder, link or other entry of the listed folder, or a
// removable volume of the My Computer listing. Every row keeps the full path it stands for; no
// path is ever rebuilt from the texts shown.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

struct BrowserItem {
    enum class Kind { Folder, File, Link, Special, Volume };

    Kind kind = Kind::File;
    QString name;  // column 0
    // The entry's full path in the file system's bytes, exactly as the listing found it. A
    // volume row keeps its mount point here.
    QByteArray path;
    std::int64_t size = -1;  // bytes of a regular file; -1 when there is none to show
    QString sizeText;        // column 1
    QString typeText;        // column 2
    QDateTime modified;      // invalid when the entry's status could not be read
    QString modifiedText;    // column 3
    // The entry's marks as ReadEntryMarks reads them.
    bool hidden = false;
    bool system = false;

    bool isFolder() const { return kind == Kind::Folder; }
};
