#pragma once
// A found file: created by a volume during a scan, owned by whoever receives it through
// ScanHost::addFile (the results window) until the session ends. The owner may change the
// name and the size.

#include <QString>
#include <cstdint>

class TCustomDrive;
class TStatusDialog;

class TCustomFile {
public:
    TCustomFile() = default;
    virtual ~TCustomFile();
    TCustomFile(const TCustomFile&) = delete;
    TCustomFile& operator=(const TCustomFile&) = delete;

    // Name of the found file and of its copy in the work folder (a plain name, no folder).
    QString name;
    // The volume that found it (not owned).
    TCustomDrive* drive = nullptr;
    // Size in bytes; 0 while unknown.
    std::int64_t size = 0;
    // Why the copy in the work folder is missing or unusable, in words for the user; empty
    // while it holds the file or its start (or is not made yet). Set by saveTo and by the recovery
    // of the session; a file with a failure is not saved.
    QString copyFailure;

    // Copies the file into folder under its name (an existing file is replaced). progress, when
    // given, is stepped by the bytes copied and its Cancel flag stops the copy. True when the
    // whole file was copied: a failed or cancelled copy gives false and sets copyFailure (a
    // cancelled one leaves the part copied so far in place, without a message). A failure is
    // reported through reportCopyFailure (RecoveredCopyFailures.h). A copy the work folder
    // stopped taking part of the way keeps its start: size becomes what it holds, it is reported
    // through reportCopyCut, and the result is true.
    virtual bool saveTo(const QString& folder, TStatusDialog* progress) = 0;
};
