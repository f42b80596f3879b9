#pragma once
// What the engine's scan and recovery call back into: the owner of the found files (the
// results window in the program), its message pump and its signature database.
//
// The program installs its results window with ScopedScanHost (or setScanHost); without one
// the engine talks to a headless host that keeps the found files itself (HeadlessScanHost.h).
//
// Threads: GUI thread only: the scan and the recovery call the host on the GUI thread, where
// the results window lives, and the host is installed there before a scan starts.

#include <QString>
#include <memory>

class TCustomFile;
class TFileSigDataBase;

class ScanHost {
public:
    virtual ~ScanHost() = default;

    // Takes ownership of a newly found file for the session. The host may change its name to
    // keep names unique; the engine keeps a plain pointer to the file while the scan runs.
    virtual void addFile(std::unique_ptr<TCustomFile> file) = 0;
    // Lets the pending window messages run once.
    virtual void PumpMessages() = 0;
    // The signature database a scan in signature mode matches against (null: none loaded).
    virtual const TFileSigDataBase* FileSigDb() const = 0;
};

// The host in force: the installed one, or a headless host of the engine's own.
ScanHost& scanHost();
// Installs a host (not owned) and returns the previous one; nullptr restores the headless one.
ScanHost* setScanHost(ScanHost* host);

class ScopedScanHost {
public:
    explicit ScopedScanHost(ScanHost& host) : previous_(setScanHost(&host)) {}
    ~ScopedScanHost() { setScanHost(previous_); }
    ScopedScanHost(const ScopedScanHost&) = delete;
    ScopedScanHost& operator=(const ScopedScanHost&) = delete;

private:
    ScanHost* previous_;
};
