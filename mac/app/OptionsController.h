#pragma once
// The options window and the one settings object every other controller reads. The values
// live in memory for the run; only OK of the window writes them to the user defaults.

#include "mac/app/OptionsWindow.h"
#include "mac/engine/OptionValues.h"
#include "platform/desktop/UserDefaults.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class OptionsController {
public:
    // Builds and translates the window; the values are those after creation.
    OptionsController();
    ~OptionsController();
    OptionsController(const OptionsController&) = delete;
    OptionsController& operator=(const OptionsController&) = delete;

    // Reads the user defaults; after a scan that did not finish, tells the user that the
    // risky options are off for this run.
    void load();
    // Writes the options; a failure is shown. False when they could not be written.
    bool save();

    // Fills the window from the values and brings it to the front.
    void show();
    void okClick();
    void cancelClick();
    void folderClick();

    QString destination() const { return values_.mDestination; }
    QString fileNamePrefix() const { return values_.mFileNamePrefix; }
    QString fileType() const { return values_.mType; }
    std::int32_t searchFor() const { return values_.mSearchFor; }
    bool searchOnlyFlag() const { return values_.mSearchOnlyFlag; }
    bool maxFileSizeFlag() const { return values_.mMaxFileSizeFlag; }
    std::int32_t maxFileSize() const { return values_.mMaxFileSize; }
    std::int32_t secAtOnce() const { return values_.mSecAtOnce; }
    std::int32_t retryCount() const { return values_.mRetryCount; }
    bool detectOLE() const { return values_.detectOLE(); }
    bool thumbnails() const { return values_.thumbnails(); }
    void setDestination(const QString& folder) { values_.mDestination = folder; }
    void setFileNamePrefix(const QString& prefix) { values_.mFileNamePrefix = prefix; }
    void setType(const QString& type) { values_.mType = type; }
    void setSecAtOnce(std::int32_t n);
    void setRetryCount(std::int32_t n);

    // The user defaults of the program, where the scan keeps the crash guard's flag.
    platform::UserDefaults& userDefaults() { return defaults_; }
    OptionsWindow* window() const { return window_.get(); }

    // The folder chooser (a folder, or nothing when cancelled); tests put their own.
    using FolderChooser = std::function<std::optional<QString>(const QString& start)>;
    void setFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

private:
    QString saveFailureText() const;

    OptionValues values_;
    platform::UserDefaults defaults_;
    std::unique_ptr<OptionsWindow> window_;
    FolderChooser chooseFolder_;
};
