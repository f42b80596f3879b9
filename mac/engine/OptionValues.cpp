/*
 * Moves the options between memory and the user defaults under fixed keys. load takes each value
 * the defaults hold and clamps the numbers; save writes every field and synchronizes. A separate
 * flag drives the crash guard: when load finds it stored as false, it sets the guard and at once
 * stores true, so the guard holds for one run only.
 */
#include "mac/engine/OptionValues.h"

#include <algorithm>

namespace {

const QString kSearchFor = QStringLiteral("SearchFor");
const QString kDestinationFolder = QStringLiteral("DestinationFolder");
const QString kFileNamePrefix = QStringLiteral("FileNamePrefix");
const QString kSearchOnlySwitch = QStringLiteral("SearchOnlySwitch");
const QString kSearchOnlyType = QStringLiteral("SearchOnlyType");
const QString kMaxFileSizeSwitch = QStringLiteral("MaxFileSizeSwitch");
const QString kMaxFileSize = QStringLiteral("MaxFileSize");
const QString kTuneSecAtOnce = QStringLiteral("TuneSecAtOnce");
const QString kTuneRetryCount = QStringLiteral("TuneRetryCount");
const QString kDetectOLEfiles = QStringLiteral("DetectOLEfiles");
const QString kShowThumbnails = QStringLiteral("ShowThumbnails");
const QString kDidFinishScanning = QStringLiteral("DidFinishScanning");

// Clamps in 64 bits before narrowing, so a stored 5000 sectors per read becomes 2000, -3 retries
// becomes 0, and nothing wraps.
std::int32_t clamped(std::int64_t value, std::int64_t low, std::int64_t high) {
    return static_cast<std::int32_t>(std::clamp(value, low, high));
}

// A key for which the defaults give no value leaves the field as it was, so the defaults set in
// the header stay.
void take(const platform::UserDefaults& d, const QString& key, QString& field) {
    if (auto v = d.stringForKey(key))
        field = *v;
}
void take(const platform::UserDefaults& d, const QString& key, bool& field) {
    if (auto v = d.boolForKey(key))
        field = *v;
}
void take(const platform::UserDefaults& d, const QString& key, std::int32_t& field,
          std::int64_t low, std::int64_t high) {
    if (auto v = d.integerForKey(key))
        field = clamped(*v, low, high);
}

}  // namespace

const char* const OptionValues::kSearchForNames[4] = {"Normal data", "MPEG audio (MP3)",
                                                      "MPEG video (MPEG1/2)", "Photo images"};

OptionValues::LoadResult OptionValues::load(platform::UserDefaults& d) {
    take(d, kSearchFor, mSearchFor, INT32_MIN, INT32_MAX);
    take(d, kDestinationFolder, mDestination);
    take(d, kFileNamePrefix, mFileNamePrefix);
    take(d, kSearchOnlySwitch, mSearchOnlyFlag);
    take(d, kSearchOnlyType, mType);
    take(d, kMaxFileSizeSwitch, mMaxFileSizeFlag);
    take(d, kMaxFileSize, mMaxFileSize, 0, kMaxFileSizeBytes);
    take(d, kTuneSecAtOnce, mSecAtOnce, kMinSecAtOnce, kMaxSecAtOnce);
    take(d, kTuneRetryCount, mRetryCount, 0, kMaxRetryCount);
    take(d, kDetectOLEfiles, mDetectOLE);
    take(d, kShowThumbnails, mThumbnails);

    LoadResult result;
    // Comparing the optional with false is true only when the key is stored and false, so a first
    // run without the key sets no guard.
    if (d.boolForKey(kDidFinishScanning) == false) {
        crashGuard_ = true;
        result.crashGuard = true;
        // Stored true at once, so the next start after the same unfinished scan runs unguarded.
        WriteDidFinishScanning(d, true);
    }
    return result;
}

bool OptionValues::save(platform::UserDefaults& d) const {
    // Writes mDetectOLE and mThumbnails, not the guarded getters, so one guarded run does not
    // switch the user's choices off for good.
    d.setInteger(kSearchFor, mSearchFor);
    d.setString(kDestinationFolder, mDestination);
    d.setString(kFileNamePrefix, mFileNamePrefix);
    d.setBool(kSearchOnlySwitch, mSearchOnlyFlag);
    d.setString(kSearchOnlyType, mType);
    d.setBool(kMaxFileSizeSwitch, mMaxFileSizeFlag);
    d.setInteger(kMaxFileSize, mMaxFileSize);
    d.setInteger(kTuneSecAtOnce, mSecAtOnce);
    d.setInteger(kTuneRetryCount, mRetryCount);
    d.setBool(kDetectOLEfiles, mDetectOLE);
    d.setBool(kShowThumbnails, mThumbnails);
    return d.synchronize();
}

QString OptionValues::maxFileSizeField(std::int32_t bytes) {
    // A negative size shows as 0, and the division truncates: 10485760 bytes show as 10240, and
    // 1500 bytes as 1.
    return QString::number(std::max<std::int32_t>(bytes, 0) / 1024);
}

std::int32_t OptionValues::maxFileSizeFromField(const QString& kilobytes) {
    bool ok = false;
    const qlonglong kb = kilobytes.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    // The KB are clamped before multiplying so the product fits in 64 bits; then the bytes are
    // clamped. Example: 3000000 KB gives 2147483647, -5 gives 0, 20 gives 20480.
    return clamped(std::clamp<qlonglong>(kb, 0, kMaxFileSizeBytes) * 1024, 0, kMaxFileSizeBytes);
}

bool WriteDidFinishScanning(platform::UserDefaults& defaults, bool finished) {
    defaults.setBool(kDidFinishScanning, finished);
    return defaults.synchronize();
}
