// Saving: the copies of the selected found files go from the work folder to a folder the user
// chooses, never onto the medium being recovered and never into the work folder itself.

#include "recovery/app/MainFormLog.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/mainform.h"
#include "recovery/app/networkdrive.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/FormatText.h"
#include "recovery/engine/MediumIdentity.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"
#include "recovery/engine/statusdlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QSaveFile>
#include <algorithm>
#include <optional>
#include <vector>

using platform::PromptButtons;
using platform::PromptResult;

namespace {

// The largest piece copied at once.
constexpr std::int64_t kCopyBuffer = 0xF0000;

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// True when folder is the work folder or lies inside it (links resolved).
bool insideFolder(const QString& folder, const QString& work) {
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(work).canonicalFilePath();
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.startsWith(withSlash(b));
}

void showSaveError(const QString& name, const QString& reason) {
    ShowPromptDialog(FormatText(TranslateText(QStringLiteral("Cannot save file %s. %s")),
                                {fmtStr(name), fmtStr(reason)}),
                     TMsgDlgType::Error, PromptButtons::Ok);
}

// Reads exactly dest.size() bytes unless the file ends or fails first; the count read.
qint64 readFully(QFile& in, char* dest, qint64 size) {
    qint64 got = 0;
    while (got < size) {
        const qint64 n = in.read(dest + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

}  // namespace

void TMainForm::GetSelectedItems(TSelectedItems& list) const {
    std::vector<int> rows;
    for (const QModelIndex& index : ListView1->selectionModel()->selectedIndexes())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int row : rows) {
        TCustomFile* file = foundFile(row);
        list.emplace_back(file != nullptr ? file->name : QString(), file);
    }
}

QString TMainForm::workCopyPath(const TCustomFile& file) const {
    const QString& name = file.name;
    if (!workFolder_ || name.isEmpty() || name == QLatin1String(".") ||
        name == QLatin1String("..") || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    return recoveredCopyPath(workFolder_->path(), name);
}

void TMainForm::saveFiles() {
    MethodLog log("saveFiles");
    if (DirSelectDialog == nullptr)
        return;
    const std::optional<TMediumIdentity> medium =
        CurrentDevice != nullptr ? MediumIdentityOf(*CurrentDevice) : std::nullopt;

    // 1 to 3: a destination that is neither on the medium being recovered nor the work folder.
    QString destination;
    for (;;) {
        if (!DirSelectDialog->Execute(
                TranslateText(QStringLiteral("Please select destination folder.\nCAUTION: Never "
                                             "specify a folder on a drive you are going to "
                                             "recover!")),
                false))
            return;
        const QString folder = DirSelectDialog->Directory;
        if (folder.isEmpty())
            return;
        if (medium && FolderOnMedium(*medium, folder)) {
            DebugLog(QStringLiteral("save refused: %1 lies on the scanned media").arg(folder));
            ShowPromptDialog(
                FormatText(TranslateText(QStringLiteral(
                               "Drive %s is not recommended for saving files since all lost "
                               "files of the media will be overwritten during the saving "
                               "process. You have to specify a folder on another drive for "
                               "saving. ")),
                           {fmtStr(ExtractDriveRoot(folder))}),
                TMsgDlgType::Warning, PromptButtons::Ok);
            continue;
        }
        if (workFolder_ && insideFolder(folder, workFolder_->path())) {
            DebugLog(QStringLiteral("save refused: %1 is the work folder").arg(folder));
            ShowPromptDialog(
                FormatText(TranslateText(QStringLiteral(
                               "The folder %s holds the work copies of the found files. Please "
                               "choose another folder for saving.")),
                           {fmtStr(folder)}),
                TMsgDlgType::Warning, PromptButtons::Ok);
            continue;
        }
        destination = withSlash(folder);
        break;
    }

    // 4 and 5: the progress bar runs over all found files of the session.
    std::int64_t total = 0;
    for (const auto& file : FoundFiles)
        total += std::max<std::int64_t>(file->size, 0);
    StatusDialog->SetStatus(TranslateText(QStringLiteral("Saving...")),
                            TranslateText(QStringLiteral("Please wait while saving lost files.")),
                            QString(), QString(), QString(), true, true, false);
    StatusDialog->ProgressMax = total;
    StatusDialog->RefreshInterval = 0;
    StatusDialog->ProgressStep = 1;
    TStatusDialog::ShownScope shown(*StatusDialog);
    PumpMessages();

    // 6 and 7.
    TSelectedItems items;
    GetSelectedItems(items);
    bool yesToAll = false;
    for (const auto& [caption, file] : items) {
        if (file == nullptr)
            continue;
        StatusDialog->UpdateStatus(
            QString(), QString(),
            FormatText(TranslateText(QStringLiteral("File: %s")), {fmtStr(caption)}), QString(),
            QString());
        PumpMessages();
        if (!saveFile(*file, destination, yesToAll) || StatusDialog->Cancelled)
            break;
    }
}

bool TMainForm::saveFile(TCustomFile& file, const QString& destination, bool& yesToAll) {
    MethodLog log("saveFile");
    const QString source = workCopyPath(file);
    if (source.isEmpty()) {
        // Without a work folder of this session there is no copy to save.
        showSaveError(file.name, workFolder_
                                     ? TranslateText(QStringLiteral("The name is not valid."))
                                     : QStringLiteral("The session has no work folder."));
        return false;
    }
    const QString target = destination + file.name;

    // The image being read is never replaced, whatever folder it lies in.
    const std::optional<TMediumIdentity> medium =
        CurrentDevice != nullptr ? MediumIdentityOf(*CurrentDevice) : std::nullopt;
    if (medium && PathOnMedium(*medium, target)) {
        showSaveError(target, TranslateText(QStringLiteral("That file is the media being "
                                                           "recovered.")));
        return false;
    }

    if (QFileInfo::exists(target) && !yesToAll) {
        const PromptResult answer = ShowPromptDialog(
            FormatText(TranslateText(QStringLiteral("This folder already contains a file called "
                                                    "\"%s\"\n\nWould you like to replace the "
                                                    "existing file?")),
                       {fmtStr(target)}),
            TMsgDlgType::Confirmation, PromptButtons::YesNoAll);
        StatusDialog->ProgressStopTime();
        if (answer == PromptResult::All)
            yesToAll = true;
        else if (answer != PromptResult::Yes)
            return false;
    }

    const QString root = ExtractDriveRoot(destination);
    if (!IsNetworkDrive(destination) &&
        GetDiskFreeBytes(root) < static_cast<std::uint64_t>(std::max<std::int64_t>(file.size, 0))) {
        ShowPromptDialog(
            FormatText(TranslateText(QStringLiteral(
                           "Cannot save file %s. There is not enough free space on drive %s.")),
                       {fmtStr(file.name), fmtStr(root)}),
            TMsgDlgType::Error, PromptButtons::Ok);
        return false;
    }

    QString error;
    if (!copyFile(source, target, error)) {
        DebugLog(QStringLiteral("copy of %1 to %2 failed: %3").arg(source, target, error));
        showSaveError(target, error);
        return false;
    }
    return true;
}

bool TMainForm::copyFile(const QString& source, const QString& target, QString& error) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        error = in.errorString();
        return false;
    }
    // The copy is written beside the target and takes its place only when it is complete: a
    // failed copy leaves no part of itself and an existing file as it was.
    QSaveFile out(target);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        error = out.errorString();
        return false;
    }
    std::int64_t size = in.size();
    std::vector<char> buffer(static_cast<std::size_t>(std::min(size, kCopyBuffer)));
    while (size > 0) {
        if (StatusDialog->Poll())
            PumpMessages();
        const std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size);
        if (readFully(in, buffer.data(), n) != n) {
            error = in.error() != QFileDevice::NoError
                        ? in.errorString()
                        : TranslateText(QStringLiteral("The file ended before its size."));
            out.cancelWriting();
            return false;
        }
        if (out.write(buffer.data(), n) != n) {
            error = out.errorString();
            out.cancelWriting();
            return false;
        }
        StatusDialog->ProgressStep = n;
        StatusDialog->Step();
        size -= n;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    return true;
}
