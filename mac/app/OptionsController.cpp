/*
 * Holds the option values, loads them from and saves them to the user defaults file, and edits
 * them in the options window. show fills the controls from the values. OK copies the controls back
 * with ranges clamped, then saves, and hides the window only when the save succeeded. Cancel only
 * hides the window; since show refills every control, edits that were not confirmed are gone at
 * the next show. The folder choice goes through a function member that opens a directory dialog.
 */
#include "mac/app/OptionsController.h"

#include "mac/app/TranslateStrings.h"
#include "mac/engine/AlertPanel.h"
#include "mac/engine/Lang.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <algorithm>

OptionsController::OptionsController()
    : defaults_(platform::macUserDefaultsFile()), window_(std::make_unique<OptionsWindow>()) {
    // The window is translated once, right after it is built.
    translateStrings(window_.get());
    chooseFolder_ = [this](const QString& start) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(
            window_.get(), MacText("Destination folder"), start, QFileDialog::ShowDirsOnly);
        // A cancelled dialog gives an empty path, which counts as no choice, so the field keeps
        // its text.
        if (folder.isEmpty())
            return std::nullopt;
        return folder;
    };
    QObject::connect(window_->okButton, &QPushButton::clicked, [this] { okClick(); });
    QObject::connect(window_->cancelButton, &QPushButton::clicked, [this] { cancelClick(); });
    QObject::connect(window_->folderButton, &QPushButton::clicked, [this] { folderClick(); });
}

OptionsController::~OptionsController() = default;

void OptionsController::load() {
    // The values are loaded in every case. The alert appears only when the load reports the crash
    // guard.
    if (!values_.load(defaults_).crashGuard)
        return;
    RunAlertPanel(
        {MacText("Error on last scanning process"),
         MacText("The scanning process was not properly finished the last time. Therefore we "
                 "disabled critical options of the program (e.g. thumbnail preview) for this "
                 "program session. These will be switched on again when you re-start the "
                 "program."),
         {MacText("OK")}});
}

// Why the user defaults were not written, in the program's language.
QString OptionsController::saveFailureText() const {
    // Without a structured failure, the file's last error text is used as it stands. Each known
    // reason gets its own message with the path; Damaged falls through to the damaged-file text
    // after the switch.
    const auto& failure = defaults_.lastFailure();
    if (!failure)
        return defaults_.lastError();
    switch (failure->reason) {
        case platform::IniWriteFailure::Reason::FolderNotCreated:
            return MacText("Cannot create the folder %1").arg(failure->path);
        case platform::IniWriteFailure::Reason::AccessDenied:
            return MacText("Access is denied: %1").arg(failure->path);
        case platform::IniWriteFailure::Reason::Damaged:
            break;
    }
    return MacText("The user defaults file is damaged: %1").arg(failure->path);
}

bool OptionsController::save() {
    // On failure the user is told why, and false makes okClick keep the window open.
    if (values_.save(defaults_))
        return true;
    RunAlertPanel({MacText("Options not saved"),
                   MacText("The options could not be saved: %1").arg(saveFailureText()),
                   {MacText("OK")}});
    return false;
}

void OptionsController::show() {
    OptionsWindow& w = *window_;
    // The list is rebuilt and translated at each show, so it always follows the current language.
    w.oSearchFor->clear();
    for (const char* name : OptionValues::kSearchForNames)
        w.oSearchFor->addItem(
            Lang::sharedInstance().localizedStringForKey(QString::fromUtf8(name)));
    // A stored index outside the list selects nothing. For example, 7 with five entries shows no
    // choice, and okClick then keeps 7.
    w.oSearchFor->setCurrentIndex(
        values_.mSearchFor >= 0 && values_.mSearchFor < w.oSearchFor->count() ? values_.mSearchFor
                                                                              : -1);
    w.oDestinationFolder->setText(values_.mDestination);
    w.oFileNamePrefix->setText(values_.mFileNamePrefix);
    w.oRetrySlider->setValue(values_.mRetryCount);
    w.oSecAtOnceSlider->setValue(values_.mSecAtOnce);
    w.oSearchOnlyType->setText(values_.mType);
    w.oSearchOnlySwitch->setChecked(values_.mSearchOnlyFlag);
    w.oMaxFileSizeSwitch->setChecked(values_.mMaxFileSizeFlag);
    w.oMaxFileSize->setText(OptionValues::maxFileSizeField(values_.mMaxFileSize));
    // Raising and activating brings the window to the front even when it is already open.
    w.show();
    w.raise();
    w.activateWindow();
}

void OptionsController::okClick() {
    const OptionsWindow& w = *window_;
    values_.mDestination = w.oDestinationFolder->text();
    values_.mFileNamePrefix = w.oFileNamePrefix->text();
    // Slider values are clamped again, so the stored values stay within the option limits whatever
    // range the sliders allow.
    values_.mRetryCount =
        std::clamp<std::int32_t>(w.oRetrySlider->value(), 0, OptionValues::kMaxRetryCount);
    values_.mSecAtOnce = std::clamp<std::int32_t>(
        w.oSecAtOnceSlider->value(), OptionValues::kMinSecAtOnce, OptionValues::kMaxSecAtOnce);
    values_.mType = w.oSearchOnlyType->text();
    values_.mSearchOnlyFlag = w.oSearchOnlySwitch->isChecked();
    values_.mMaxFileSizeFlag = w.oMaxFileSizeSwitch->isChecked();
    values_.mMaxFileSize = OptionValues::maxFileSizeFromField(w.oMaxFileSize->text());
    // With no entry chosen (a stored value outside the list) the stored value stays.
    if (w.oSearchFor->currentIndex() >= 0)
        values_.mSearchFor = w.oSearchFor->currentIndex();
    // The window is hidden only when the save succeeded; otherwise the edits stay on screen for
    // another try.
    if (save())
        window_->hide();
}

void OptionsController::cancelClick() {
    window_->hide();
}

void OptionsController::folderClick() {
    // The dialog always starts in the home folder, not in the folder currently in the field.
    if (auto folder = chooseFolder_(QDir::homePath()))
        window_->oDestinationFolder->setText(*folder);
}

void OptionsController::setSecAtOnce(std::int32_t n) {
    // Like okClick, these setters clamp into the option limits. They change only the values in
    // memory; nothing is written until save runs.
    values_.mSecAtOnce = std::clamp(n, OptionValues::kMinSecAtOnce, OptionValues::kMaxSecAtOnce);
}

void OptionsController::setRetryCount(std::int32_t n) {
    values_.mRetryCount = std::clamp<std::int32_t>(n, 0, OptionValues::kMaxRetryCount);
}
