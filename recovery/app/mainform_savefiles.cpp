// TMainForm, saving: the copies of the selected found files go from the work folder to a folder the
// user chooses, never onto the medium being recovered and never into the work folder itself.

#include "platform/base/FileIo.h"
#include "platform/base/FormatText.h"
#include "platform/base/PathText.h"
#include "platform/base/ReplacingFile.h"
#include "recovery/app/MethodLog.h"
#include "recovery/app/NetworkDrive.h"
#include "recovery/app/dirseldlg.h"
#include "recovery/app/mainform.h"
#include "recovery/engine/CustomFile.h"
#include "recovery/engine/MediumIdentity.h"
#include "recovery/engine/RecoveredCopy.h"
#include "recovery/engine/StatusDialogModel.h"
#include "recovery/engine/TranslateText.h"
#include "recovery/engine/helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::PromptButtons;
using platform::PromptResult;

namespace {

// The largest piece copied at once.
constexpr std::int64_t kCopyBuffer = 0xF0000;

// True when folder is the work folder or lies inside it (links resolved).
bool insideFolder(const QString& folder, const QString& work) {
    const QString a = QFileInfo(folder).canonicalFilePath();
    const QString b = QFileInfo(work).canonicalFilePath();
    if (a.isEmpty() || b.isEmpty())
        return false;
    return a == b || a.startsWith(platform::withTrailingSlash(b));
}

void showSaveError(const QString& name, const QString& reason) {
    ShowPromptDialog(FormatText(TranslateText(QStringLiteral("Cannot save file %s. %s")),
                                {fmtStr(name), fmtStr(reason)}),
                     TMsgDlgType::Error, PromptButtons::Ok);
}

// Reads size bytes unless the file ends first; the count read, or -1 when reading fails.
std::int64_t readFully(int fd, std::uint8_t* dest, std::int64_t size) {
    std::int64_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, dest + got, static_cast<std::size_t>(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// True when path names a file itself, not a link or anything else.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// True when anything has that name, a link that points nowhere included.
bool nameTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The files a save run left out, by name (the first ones of a long list).
void showSkipped(const QStringList& names) {
    constexpr qsizetype kNamesShown = 20;
    QString text = FormatText(TranslateText(QStringLiteral("%d files were not saved:")),
                              {fmtInt(names.size())});
    for (const QString& name : names.mid(0, kNamesShown))
        text += QLatin1Char('\n') + name;
    if (names.size() > kNamesShown)
        text += QLatin1Char('\n') + FormatText(TranslateText(QStringLiteral("and %d more")),
                                               {fmtInt(names.size() - kNamesShown)});
    ShowPromptDialog(text, TMsgDlgType::Information, PromptButtons::Ok);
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

    // Ask for the destination until the user picks a folder that lies neither on the medium
    // being recovered nor inside the work folder, or gives up.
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
        destination = platform::withTrailingSlash(folder);
        break;
    }

    // Show the progress window; its bar runs over the sizes of all found files of the session,
    // selected or not.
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

    // Copy each selected file in list order; the first copy that fails, or Cancel, ends the run.
    // Files skipped for a missing or unrecovered copy are named together at the end.
    TSelectedItems items;
    GetSelectedItems(items);
    TSaveRun run;
    for (const auto& [caption, file] : items) {
        if (file == nullptr)
            continue;
        StatusDialog->UpdateStatus(
            QString(), QString(),
            FormatText(TranslateText(QStringLiteral("File: %s")), {fmtStr(caption)}), QString(),
            QString());
        PumpMessages();
        if (!saveFile(*file, destination, run) || StatusDialog->Cancelled)
            break;
    }
    if (!run.skipped.isEmpty())
        showSkipped(run.skipped);
}

bool TMainForm::saveFile(TCustomFile& file, const QString& destination, TSaveRun& run) {
    MethodLog log("saveFile");
    // A file without a whole copy is told about; the user skips it or ends the run.
    auto skipOrStop = [&](const QString& reason) {
        DebugLog(QStringLiteral("save of %1 left out: %2").arg(file.name, reason));
        if (!run.skipAll) {
            const PromptResult answer = ShowPromptDialog(
                FormatText(TranslateText(QStringLiteral(
                               "%s cannot be saved. %s\n\nSkip this file and save the others? "
                               "(Yes: skip it, Yes to All: skip every file that cannot be "
                               "saved, No: stop saving)")),
                           {fmtStr(file.name), fmtStr(reason)}),
                TMsgDlgType::Warning, PromptButtons::YesNoAll);
            StatusDialog->ProgressStopTime();
            if (answer == PromptResult::All)
                run.skipAll = true;
            else if (answer != PromptResult::Yes)
                return false;
        }
        run.skipped << file.name;
        return true;
    };

    const QString source = workCopyPath(file);
    if (source.isEmpty() && !workFolder_) {
        // Without a work folder of this session there is no copy to save.
        showSaveError(file.name, TranslateText(QStringLiteral("The session has no work folder.")));
        return false;
    }
    if (source.isEmpty())
        return skipOrStop(TranslateText(QStringLiteral("The name is not valid.")));
    if (!file.copyFailure.isEmpty())
        return skipOrStop(FormatText(TranslateText(QStringLiteral("It was not recovered: %s")),
                                     {fmtStr(file.copyFailure)}));
    if (!isRegularFile(source))
        return skipOrStop(TranslateText(QStringLiteral("Its copy in the work folder is missing.")));
    const QString target = destination + file.name;

    // The image being read is never replaced, whatever folder it lies in.
    const std::optional<TMediumIdentity> medium =
        CurrentDevice != nullptr ? MediumIdentityOf(*CurrentDevice) : std::nullopt;
    if (medium && PathOnMedium(*medium, target)) {
        showSaveError(target, TranslateText(QStringLiteral("That file is the media being "
                                                           "recovered.")));
        return false;
    }

    // Any entry of that name counts, a link that points nowhere included.
    if (nameTaken(target) && !run.yesToAll) {
        const PromptResult answer = ShowPromptDialog(
            FormatText(TranslateText(QStringLiteral("This folder already contains a file called "
                                                    "\"%s\"\n\nWould you like to replace the "
                                                    "existing file?")),
                       {fmtStr(target)}),
            TMsgDlgType::Confirmation, PromptButtons::YesNoAll);
        StatusDialog->ProgressStopTime();
        if (answer == PromptResult::All)
            run.yesToAll = true;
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
    // The work copy is read as it is, never through a link.
    platform::FileHandle in(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (in.get() < 0 || ::fstat(in.get(), &info) != 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = TranslateText(QStringLiteral("Its copy in the work folder is missing."));
        return false;
    }
    // The copy is written beside the target and takes its place only when it is complete: a
    // failed copy leaves no part of itself and an existing file as it was.
    platform::ReplacingFile out(QFile::encodeName(target).toStdString());
    auto failed = [&error](int code) {
        error = QString::fromLocal8Bit(std::strerror(code));
        return false;
    };
    if (out.fd() < 0)
        return failed(out.error());
    std::int64_t size = info.st_size;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(size, kCopyBuffer)));
    while (size > 0) {
        if (StatusDialog->Poll())
            PumpMessages();
        const std::int64_t n =
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), size);
        const std::int64_t got = readFully(in.get(), buffer.data(), n);
        if (got != n) {
            error = got < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                            : TranslateText(QStringLiteral("The file ended before its size."));
            return false;
        }
        errno = 0;
        if (!platform::writeAll(out.fd(), buffer.data(), static_cast<std::size_t>(n)))
            return failed(errno != 0 ? errno : ENOSPC);
        StatusDialog->ProgressStep = n;
        StatusDialog->Step();
        size -= n;
    }
    return out.commit() || failed(out.error());
}
