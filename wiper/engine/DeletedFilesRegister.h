#pragma once
// Where the confirmation of a file wipe hands the list of every file and folder it is about to
// destroy, while they still exist: the FAT directory-entry scrubber keeps their short paths to
// clear their entries after the wipe. GUI thread, before the wipe's worker starts.

#include <QStringList>

class DeletedFilesRegister {
public:
    virtual ~DeletedFilesRegister() = default;
    // Replaces the list of the previous confirmation.
    virtual void RegisterDeletedFiles(const QStringList& paths) = 0;
};
