// The per-file work of CWipeEngine's file worker: the file wiper where the build has it, else a
// plain overwrite-and-delete of each file (no name scrambling, no named streams).
#include "wiper/engine/CWipeEngine.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

#if __has_include("wiper/engine/FileWiper.h")
#include "wiper/engine/FileWiper.h"

bool CWipeEngine::PrepareForDelete(const QString& path) {
    return FileWiper(FileWipeContext{}).PrepareForDelete(path);
}

FileWipeSteps CWipeEngine::DefaultFileWipeSteps() {
    FileWipeContext context;
    context.method = m_arrMethods[static_cast<std::size_t>(m_nMethod)].get();
    context.methodName = m_strMethodName;
    context.fileSystem = m_strFileSystem;
    context.isFat = m_pFatScrubber->IsFat();
    context.gate = m_pGate.get();
    context.progress = m_pProgressDlg.get();
    if (WipeProgressWindow* window = m_pProgressDlg.get())
        context.setCountText = [window](const QString& text) { window->SetCountText(text); };
    context.outputLine = [this](const QString& line) { ShowOutputLine(line); };
    context.deletedPath = [this](const QString& path) { AddDeletedPath(path); };
    context.registerFatFolder = [this](const QString& folder) {
        return m_pFatScrubber->RegisterFolder(folder, false);
    };
    context.seconds = m_clock;
    context.fileCount = m_nFileCount;
    auto wiper = std::make_shared<FileWiper>(std::move(context));
    return {[wiper](const QString& path) { return wiper->PrepareForDelete(path); },
            [wiper](const QStringList& files) { return wiper->WipeFileList(files); },
            [wiper](const QString& folder) { return wiper->WipeFolder(folder); }};
}

#else
#include <QDateTime>
#include <QLocale>
#include <filesystem>
#include <system_error>

#include "wiper/engine/FdWipeFile.h"

namespace res = skarvel::res;

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString folderPart(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QStringList entriesOf(const QString& folder) {
    QStringList entries;
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(native(folder).toStdString()),
                                           error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        entries << folder + QLatin1Char('/') +
                       QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
    return entries;
}

}  // namespace

bool CWipeEngine::PrepareForDelete(const QString& path) {
    struct stat info {};
    return ::lstat(native(path).constData(), &info) == 0 &&
           ::access(native(folderPart(path)).constData(), W_OK) == 0;
}

FileWipeSteps CWipeEngine::DefaultFileWipeSteps() {
    auto wipeFile = [this](const QString& path) {
        if (!m_pGate->ContinueWipe())
            return false;
        struct stat info {};
        if (::lstat(native(path).constData(), &info) != 0)
            return true;  // gone: skipped
        if (S_ISREG(info.st_mode)) {
            platform::FileHandle file(
                ::open(native(path).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
            if (file.get() < 0) {
                ShowMessage(QStringLiteral("File create failed"));
                return false;
            }
            if (info.st_size > 0) {
                FdWipeFile target(file.get());
                PassContext context;
                context.progress = m_pProgressDlg.get();
                context.gate = m_pGate.get();
                context.seconds = m_clock;
                const PassResult result = m_arrMethods[static_cast<std::size_t>(m_nMethod)]->Wipe(
                    target, static_cast<std::uint64_t>(info.st_size), path, context);
                // A file that was not overwritten whole is kept.
                if (!result.done()) {
                    if (result.status == PassStatus::Failed)
                        ShowMessage(path + QLatin1Char('\n') + result.error);
                    return false;
                }
            }
        }
        if (::unlink(native(path).constData()) != 0) {
            ShowMessage(skarvel::FormatResString(res::IDS_DELETE_FILE_FAILED, {errno}));
            return false;
        }
        ++m_nFilesDone;
        if (m_nFileCount > 1 && m_pProgressDlg)
            m_pProgressDlg->SetCountText(
                skarvel::FormatResString(res::IDS_FILES_DELETED, {m_nFilesDone, m_nFileCount}));
        AddDeletedPath(path);
        ShowOutputLine(skarvel::FormatResString(
            res::IDS_OUTPUT_DELETED_FILE,
            {path, m_strMethodName,
             QLocale::c().toString(QDateTime::currentDateTime(),
                                   QStringLiteral("MMMM dd, yyyy, HH:mm:ss"))}));
        return true;
    };
    auto wipeList = [wipeFile](const QStringList& files) {
        for (const QString& path : files) {
            if (!wipeFile(path))
                return false;
        }
        return true;
    };
    auto wipeFolder = std::make_shared<std::function<bool(const QString&)> >();
    *wipeFolder = [this, wipeList, weak = std::weak_ptr(wipeFolder)](const QString& folder) {
        QStringList files;
        QStringList folders;
        for (const QString& entry : entriesOf(folder)) {
            struct stat info {};
            if (::lstat(native(entry).constData(), &info) != 0)
                continue;
            if (S_ISDIR(info.st_mode))
                folders << entry;
            else if (PrepareForDelete(entry))
                files << entry;
            else
                ShowMessage(skarvel::FormatResString(res::IDS_CANNOT_BE_DELETED, {entry}));
        }
        if (!wipeList(files))
            return false;
        for (const QString& sub : folders) {
            if (!m_pGate->ContinueWipe())
                return false;
            (*weak.lock())(sub);
        }
        if (m_pFatScrubber->IsFat()) {
            if (!m_pFatScrubber->RegisterFolder(folder, false))
                return false;
        } else if (::rmdir(native(folder).constData()) != 0) {
            const int code = errno;
            ShowMessage(skarvel::FormatResString(
                res::IDS_DELETE_DIRECTORY_FAILED,
                {folder, code, QString::fromLocal8Bit(std::strerror(code))}));
            return false;
        }
        AddDeletedPath(folder);
        return true;
    };
    return {[this](const QString& path) { return PrepareForDelete(path); }, wipeList,
            [wipeFolder](const QString& folder) { return (*wipeFolder)(folder); }};
}

#endif
