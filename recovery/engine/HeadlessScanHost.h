#pragma once

#include "recovery/engine/ScanHost.h"

#include <QString>
#include <memory>
#include <set>
#include <vector>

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
