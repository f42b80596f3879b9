#include "recovery/engine/RecoveredCopyFailures.h"

#include "platform/base/FormatText.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/DebugBox.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

namespace {

TRecoveredCopyFailures* current = nullptr;

void showWarning(const QString& text) {
    ShowPromptDialog(text, TMsgDlgType::Warning, platform::PromptButtons::Ok);
}

}  // namespace

TRecoveredCopyFailures::TRecoveredCopyFailures() : previous_(current) {
    current = this;
}

TRecoveredCopyFailures::~TRecoveredCopyFailures() {
    current = previous_;
}

void TRecoveredCopyFailures::add(const QString& message, const QString& cause) {
    if (count_++ == 0) {
        showWarning(message);
        return;
    }
    for (auto& [text, files] : later_)
        if (text == cause) {
            ++files;
            return;
        }
    later_.emplace_back(cause, 1);
}

void TRecoveredCopyFailures::finish() {
    if (later_.empty())
        return;
    QString causes;
    for (const auto& [text, files] : later_)
        causes += QLatin1Char('\n') + FormatText(TranslateText(QStringLiteral("%s (%d files)")),
                                                 {fmtStr(text), fmtInt(files)});
    showWarning(FormatText(TranslateText(QStringLiteral(
                               "%d more files could not be copied into the work folder. They "
                               "are not recovered and cannot be saved:")),
                           {fmtInt(count_ - 1)}) +
                causes);
    later_.clear();
}

void reportCopyFailure(TCustomFile& file, const QString& message, const QString& cause) {
    file.copyFailure = cause;
    DebugLog(QStringLiteral("copy of %1 failed: %2").arg(file.name, cause));
    if (current != nullptr)
        current->add(message, cause);
    else
        showWarning(message);
}
