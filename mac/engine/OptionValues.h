#pragma once
// The settings of the options window and every reader of them: kept in memory, loaded from the
// user defaults at start, written back when the user confirms the window. Carries the crash
// guard: after a scan that did not finish, compound-document typing and content thumbnails
// are off for one run.
//
// Stored values are clamped into the ranges the scan and the erase can use: sectors per read
// 1 to 2000, retries 0 to 10, size cap 0 to 2^31 - 1 bytes.

#include "platform/desktop/UserDefaults.h"

#include <QString>
#include <cstdint>

class OptionValues {
public:
    static constexpr std::int32_t kMinSecAtOnce = 1;
    static constexpr std::int32_t kMaxSecAtOnce = 2000;
    static constexpr std::int32_t kMaxRetryCount = 10;
    static constexpr std::int64_t kMaxFileSizeBytes = 2147483647;

    // The entries of the "search for" choice, in order.
    static const char* const kSearchForNames[4];

    QString mDestination;
    QString mFileNamePrefix;
    QString mType = QStringLiteral("JPG");
    bool mSearchOnlyFlag = false;
    std::int32_t mRetryCount = 1;
    std::int32_t mSecAtOnce = 128;
    std::int32_t mMaxFileSize = 10485760;
    bool mMaxFileSizeFlag = false;
    std::int32_t mSearchFor = 3;
    bool mDetectOLE = true;
    bool mThumbnails = true;

    struct LoadResult {
        bool crashGuard = false;  // the last scan did not finish: risky options are off
    };
    // Takes every stored value over the current one, then applies the crash guard (which
    // stores "DidFinishScanning" = true at once).
    LoadResult load(platform::UserDefaults& defaults);
    // Writes every option; compound-document typing and thumbnails as they were loaded.
    // False (with the reason in defaults.lastError()) when the file cannot be written.
    bool save(platform::UserDefaults& defaults) const;

    bool detectOLE() const { return mDetectOLE && !crashGuard_; }
    bool thumbnails() const { return mThumbnails && !crashGuard_; }

    // Whole KB of a byte size, and the byte size of a typed KB text (0 when it is no number).
    static QString maxFileSizeField(std::int32_t bytes);
    static std::int32_t maxFileSizeFromField(const QString& kilobytes);

private:
    bool crashGuard_ = false;
};

// The crash guard's flag: false while a scan runs, true when it has ended. False when the
// file cannot be written (the reason in defaults.lastError()).
bool WriteDidFinishScanning(platform::UserDefaults& defaults, bool finished);
