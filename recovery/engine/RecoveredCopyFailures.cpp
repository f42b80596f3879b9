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

void TRecoveredCopyFailures::add(const QString& message, const QString& cause, Causes& later) {
    if (count_++ == 0) {
        showWarning(message);
        return;
    }
    for (auto& [text, files] : later)
        if (text == cause) {
            ++files;
            return;
        }
    later.emplace_back(cause, 1);
}

void TRecoveredCopyFailures::finish() {
    // Each list of causes in one message headed by the number of files they hit.
    auto summarize = [](Causes& later, const QString& heading) {
        if (later.empty())
            return;
        int total = 0;
        QString causes;
        for (const auto& [text, files] : later) {
            total += files;
            causes += QLatin1Char('\n') + FormatText(TranslateText(QStringLiteral("%s (%d files)")),
                                                     {fmtStr(text), fmtInt(files)});
        }
        showWarning(FormatText(heading, {fmtInt(total)}) + causes);
        later.clear();
    };
    summarize(later_, TranslateText(QStringLiteral(
                          "%d more files could not be copied into the work folder. They are not "
                          "recovered and cannot be saved:")));
    summarize(laterCut_, TranslateText(QStringLiteral(
                             "%d more files could not be copied whole into the work folder. "
                             "Each keeps its start, cut short, and can be saved:")));
}

void reportCopyFailure(TCustomFile& file, const QString& message, const QString& cause) {
    file.copyFailure = cause;
    DebugLog(QStringLiteral("copy of %1 failed: %2").arg(file.name, cause));
    if (current != nullptr)
        current->add(message, cause, current->later_);
    else
        showWarning(message);
}

void reportCopyCut(TCustomFile& file, const QString& message, const QString& cause) {
    file.copyFailure.clear();
    DebugLog(QStringLiteral("copy of %1 cut short at %2 bytes: %3")
                 .arg(file.name)
                 .arg(file.size)
                 .arg(cause));
    if (current != nullptr)
        current->add(message, cause, current->laterCut_);
    else
        showWarning(message);
}
