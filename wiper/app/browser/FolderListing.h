#pragma once
// The entries of one folder as rows of the browser view: its folders (hidden ones left out) and
// everything else in it (hidden files included). Symbolic links are listed as links and never
// followed, not even when they name a folder; a folder that is itself a link is not listed.

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

#include "wiper/app/browser/BrowserItem.h"

// The rows of the folder at path; none when it cannot be opened or is a link.
std::vector<BrowserItem> ListFolderItems(const QString& path);

// The row of a removable volume of the My Computer listing, mounted at mountPoint.
BrowserItem VolumeItem(const QString& name, const QString& mountPoint, const QString& type);

// The size of a volume as the My Computer listing and the drive selection show it: "256.0 MB",
// written as the program's language writes numbers ("256,0 MB" in German).
QString VolumeSizeText(std::uint64_t bytes);

// Column 1: "1 KB" for 1 to 1023 bytes, otherwise the whole KiB ("0 KB" for an empty file).
QString SizeText(std::int64_t bytes);

// Column 3: local date and time in the short forms of the program's language; empty for an
// invalid time.
QString ModifiedText(const QDateTime& time);

// Column 2 of a regular file, and its type in the Output panel: the desktop's type name for its
// name's extension; when there is none, the extension in capitals as the program's strings name
// a file of it ("BIN File"), or "File" for a name without extension.
QString FileTypeText(const QString& name);
