#pragma once
// The copy of a found file in the work folder: its path, and the rename that gives it its true
// type once it has been examined.

#include <QString>
#include <cstddef>

class TCustomFile;

// folder + name, with a separator between them when folder has none at its end.
QString recoveredCopyPath(const QString& folder, const QString& name);

// Renames the copy of file in folder to the name without its extension plus newExtension
// (with or without its point; only its letters and digits are kept) and then changes
// file.name. An existing file of the new name is never replaced: when the rename fails, the
// copy and file.name stay as they were. Logs "renameFile <index> <old path> > <new path>".
// False when nothing was renamed.
bool renameRecoveredCopy(TCustomFile& file, const QString& folder, const QString& newExtension,
                         std::size_t index);
