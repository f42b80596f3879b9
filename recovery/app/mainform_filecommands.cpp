// TMainForm: the commands of the results window that act on the selected found files or lead out of
// the program: save (mainform_savefiles.cpp), open, properties, help, about and the web site.

#include "platform/base/FormatText.h"
#include "platform/base/ProgramPaths.h"
#include "platform/base/RenameNoReplace.h"
#include "platform/desktop/SafeOpen.h"
#include "platform/desktop/Shell.h"
#include "recovery/app/MethodLog.h"
#include "recovery/app/ReportOpenFailure.h"
#include "recovery/app/aboutdlg.h"
#include "recovery/app/lang.h"
#include "recovery/app/mainform.h"
#include "recovery/app/newlistview.h"
#include "recovery/app/propdlg.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/RawFile.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <algorithm>

using platform::PromptButtons;

namespace {

// How the shell shows the window of the program it starts.

void showWarning(const QString& text) {
    ShowPromptDialog(text, TMsgDlgType::Warning, PromptButtons::Ok);
}

}  // namespace

void TMainForm::ListView1DblClick() {
    MethodLog log("ListView1DblClick");
    MenuOpenClick();
}

void TMainForm::MenuSaveClick() {
    MethodLog log("MenuSaveClick");
    // Saving needs at least one selected row; with nothing selected the command does nothing and
    // shows no message.
    if (operationRunning("MenuSaveClick") || !ListView1->selectionModel()->hasSelection())
        return;
    saveFiles();
}

void TMainForm::MenuOpenClick() {
    MethodLog log("MenuOpenClick");
    if (operationRunning("MenuOpenClick"))
        return;
    TSelectedItems items;
    GetSelectedItems(items);
    // Only the first selected item is opened, even when several rows are selected.
    if (items.empty() || items.front().second == nullptr)
        return;
    const QString path = workCopyPath(*items.front().second);
    // workCopyPath is empty for a name that is not a plain file name, or while this session has
    // made no work folder, so the log entry is the only trace.
    if (path.isEmpty()) {
        DebugLog(QStringLiteral("open: no work copy of ") + items.front().second->name);
        return;
    }
    // A carved file is whatever was on the medium: it is shown, never run.
    if (MightRunAsProgram(path)) {
        DebugLog(QStringLiteral("open refused, the file could run as a program: ") + path);
        showWarning(FormatText(
            TranslateText(QStringLiteral("%s could run as a program and is not opened. Save it "
                                         "and check it before you use it.")),
            {fmtStr(items.front().second->name)}));
        return;
    }
    // The copy opens with the work folder as working folder. A non-empty path from workCopyPath
    // means this session made that folder.
    const int result =
        ShellExecuteFile(path, QString(), workFolder_->path(), platform::kShowNormal);
    DebugLog(QStringLiteral("open %1: %2").arg(path).arg(result));
    // A result of 32 or less is a failure. File-not-found gets its own warning naming the path;
    // any other failure goes to ReportOpenFailure with the path as a file URL.
    if (result == platform::kShellErrorFileNotFound)
        showWarning(
            FormatText(TranslateText(QStringLiteral("Cannot open file %s")), {fmtStr(path)}));
    else if (result <= 32)
        ReportOpenFailure(QUrl::fromLocalFile(path));
}

bool TMainForm::renameFoundFile(TCustomFile& file, const QString& newName) {
    // Keeping the same name succeeds at once, without touching the disk or rebuilding the name
    // table.
    if (newName == file.name)
        return true;
    // Each refusal warns with the old name, the new name and the reason, and returns false before
    // anything has changed.
    auto refuse = [&](const QString& reason) {
        showWarning(FormatText(TranslateText(QStringLiteral("Cannot rename %s to %s. %s")),
                               {fmtStr(file.name), fmtStr(newName), fmtStr(reason)}));
        return false;
    };
    // A plain file name is required: empty, ".", "..", any '/' and any NUL character are refused,
    // so the copy cannot leave the work folder.
    if (newName.isEmpty() || newName == QLatin1String(".") || newName == QLatin1String("..") ||
        newName.contains(QLatin1Char('/')) || newName.contains(QChar(0)))
        return refuse(TranslateText(QStringLiteral("The name is not valid.")));
    // Names stay unique among the found files, whatever their case.
    if (TStringTable::Record* taken = FoundNames.FindKey(newName.toUpper().toStdString());
        taken != nullptr && taken->value != &file)
        return refuse(TranslateText(QStringLiteral("Another found file has that name.")));

    const QString from = workCopyPath(file);
    // Without a copy in the work folder, only the found file's name changes.
    if (!from.isEmpty() && QFileInfo::exists(from)) {
        const QString to = recoveredCopyPath(workFolder_->path(), newName);
        // A different file of that name in the work folder is never replaced (a change of case
        // only names the copy itself on a file system that ignores case).
        if (QFileInfo::exists(to) &&
            QFileInfo(to).canonicalFilePath() != QFileInfo(from).canonicalFilePath())
            return refuse(TranslateText(QStringLiteral("A file of that name exists already.")));
        QString error;
        // renameNoReplace fails rather than overwrite a target; its error text becomes the refusal
        // reason.
        if (!platform::renameNoReplace(from, to, &error))
            return refuse(error);
    }
    DebugLog(QStringLiteral("renamed %1 to %2").arg(file.name, newName));
    file.name = newName;
    // The name table follows the list.
    FoundNames.Clear();
    for (const auto& found : FoundFiles)
        FoundNames.Insert(found->name.toUpper().toStdString(), found.get());
    return true;
}

void TMainForm::MenuPropertiesClick() {
    MethodLog log("MenuPropertiesClick");
    // Properties only runs when the dialog exists and the list view has the keyboard focus.
    if (operationRunning("MenuPropertiesClick") || ItemPropertiesDialog == nullptr ||
        focusWidget() != ListView1)
        return;
    TSelectedItems items;
    GetSelectedItems(items);
    if (items.empty() || items.front().second == nullptr)
        return;
    TCustomFile& file = *items.front().second;
    auto* raw = dynamic_cast<TRawFile*>(&file);

    ItemPropertiesDialog->Name = file.name;
    ItemPropertiesDialog->Size = file.size;
    // The unsigned start sector is clamped to the largest int64 for the dialog; files that are not
    // raw show 0.
    ItemPropertiesDialog->RawSector =
        raw != nullptr ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                             raw->startSector, std::numeric_limits<std::int64_t>::max()))
                       : 0;
    if (!ItemPropertiesDialog->Execute(false, true))
        return;
    // The name is applied first, so a refused rename also discards the size and sector edits.
    if (!renameFoundFile(file, ItemPropertiesDialog->Name))
        return;
    // A negative size from the dialog is stored as 0; a negative sector is likewise raised to 0
    // before it is cast back to unsigned.
    file.size = std::max<std::int64_t>(ItemPropertiesDialog->Size, 0);
    if (raw != nullptr)
        raw->startSector =
            static_cast<std::uint64_t>(std::max<std::int64_t>(ItemPropertiesDialog->RawSector, 0));
    // The whole list is redrawn to show the changed name, size and sector.
    model_->refreshAll();
}

void TMainForm::MenuAboutClick() {
    MethodLog log("MenuAboutClick");
    if (operationRunning("MenuAboutClick") || AboutDialog == nullptr)
        return;
    AboutDialog->exec();
}

void TMainForm::MenuHelpContentsClick() {
    MethodLog log("MenuHelpContentsClick");
    if (operationRunning("MenuHelpContentsClick"))
        return;
    // Without a translation, the default language info names the help folder.
    const QString language =
        Translation ? Translation->ActiveInfo().displayName : TLanguageInfo().displayName;
    // The page is programFolder, then "help/", then the language's display name, then
    // "/index.htm".
    const QString page = QString::fromStdString(platform::programFolder()) +
                         QStringLiteral("help/") + language + QStringLiteral("/index.htm");
    // A shell result of 32 or less means the page did not open, which is shown as an information
    // prompt naming the page.
    if (ShellExecuteFile(page, QString(), QString(), platform::kShowMaximized) <= 32)
        ShowPromptDialog(
            FormatText(TranslateText(QStringLiteral("Error opening %s")), {fmtStr(page)}),
            TMsgDlgType::Information, PromptButtons::Ok);
}

void TMainForm::MenuWebSiteClick() {
    MethodLog log("MenuWebSiteClick");
    if (operationRunning("MenuWebSiteClick"))
        return;
    // The one setting of the address: the product texts of the translation.
    const QString address = Translation ? Translation->Product.website : TProductTexts().website;
    // A failed open is logged and then reported with the address as given.
    if (!platform::openWebAddress(address)) {
        DebugLog(QStringLiteral("web site not opened: ") + address);
        ReportOpenFailure(QUrl(address));
    }
}
