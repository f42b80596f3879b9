#include "recovery/engine/ScanHost.h"

#include "recovery/engine/CustomFile.h"
#include "recovery/engine/helpers.h"

namespace {

ScanHost*& installedHost() {
    static ScanHost* host = nullptr;
    return host;
}

HeadlessScanHost& defaultHost() {
    static HeadlessScanHost host;
    return host;
}

}  // namespace

void HeadlessScanHost::addFile(std::unique_ptr<TCustomFile> file) {
    if (!file)
        return;
    const QString stem = StripFileExt(file->name);
    const QString ext = file->name.mid(stem.size());
    QString candidate = file->name;
    for (int i = 1; upperNames_.contains(candidate.toUpper()); ++i)
        candidate = stem + QStringLiteral(" (%1)").arg(i) + ext;
    file->name = candidate;
    upperNames_.insert(candidate.toUpper());
    files_.push_back(std::move(file));
}

void HeadlessScanHost::PumpMessages() {}

std::vector<TCustomFile*> HeadlessScanHost::files() const {
    std::vector<TCustomFile*> list;
    list.reserve(files_.size());
    for (const auto& f : files_)
        list.push_back(f.get());
    return list;
}

void HeadlessScanHost::clear() {
    files_.clear();
    upperNames_.clear();
}

ScanHost& scanHost() {
    ScanHost* host = installedHost();
    return host ? *host : defaultHost();
}

ScanHost* setScanHost(ScanHost* host) {
    ScanHost* previous = installedHost();
    installedHost() = host;
    return previous;
}
