#pragma once
// What the engine's scan and recovery call back into: the owner of the found files (the
// results window in the program), its message pump and its signature database.
//
// The program installs its results window with ScopedScanHost (or setScanHost); without one
// the engine talks to a headless host that keeps the found files itself.

#include <QString>
#include <functional>
#include <memory>
#include <set>
#include <vector>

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

// A host without windows: keeps the found files in the order found, makes their names unique
// as the results window does (" (1)", " (2)", ... before the extension, ignoring case) and
// pumps nothing. Derive from it to watch a headless run.
class HeadlessScanHost : public ScanHost {
public:
    void addFile(std::unique_ptr<TCustomFile> file) override;
    void PumpMessages() override;
    const TFileSigDataBase* FileSigDb() const override { return db_; }

    // The database handed to signature-mode scans (not owned; null: none).
    void setFileSigDb(const TFileSigDataBase* db) { db_ = db; }

    // The found files in the order found, as recoverFiles takes them.
    std::vector<TCustomFile*> files() const;
    std::size_t count() const { return files_.size(); }
    // Ends the session: frees every found file.
    void clear();

private:
    std::vector<std::unique_ptr<TCustomFile>> files_;
    std::set<QString> upperNames_;
    const TFileSigDataBase* db_ = nullptr;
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
