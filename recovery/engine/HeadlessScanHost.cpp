#include "recovery/engine/HeadlessScanHost.h"

#include "recovery/engine/CustomFile.h"
#include "recovery/engine/UniqueFoundName.h"

void HeadlessScanHost::addFile(std::unique_ptr<TCustomFile> file) {
    if (!file)
        return;
    const QString candidate = UniqueFoundName(
        file->name, [this](const QString& upper) { return upperNames_.contains(upper); });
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
