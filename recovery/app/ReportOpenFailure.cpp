/*
 * Builds a translated message and shows it in an information prompt with a single OK button. The
 * message names the local path for a file: address and the full text of any other address.
 */
#include "recovery/app/ReportOpenFailure.h"

#include "platform/base/FormatText.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

void ReportOpenFailure(const QUrl& address) {
    // A file is named by its local path, not by its file: address.
    const QString text =
        address.isLocalFile()
            ? FormatText(TranslateText(QStringLiteral(
                             "No application is set up to open %s. Save the file and open it "
                             "with a program of your choice.")),
                         {fmtStr(address.toLocalFile())})
            : FormatText(TranslateText(QStringLiteral(
                             "No web browser is set up to open %s. Copy the address into a "
                             "browser of your choice.")),
                         {fmtStr(address.toString())});
    ShowPromptDialog(text, TMsgDlgType::Information, platform::PromptButtons::Ok);
}
