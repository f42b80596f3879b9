// The per-file work of CWipeEngine's file worker: the file wiper, given the engine's method,
// gate, progress window and Output lines.
#include "wiper/engine/CWipeEngine.h"

#include <memory>
#include <optional>

#include "platform/devices/OpenElsewhere.h"
#include "wiper/engine/files/FileWiper.h"
#include "wiper/engine/volumes/MediumUseText.h"
#include "wiper/engine/volumes/VolumeSourceFlush.h"

bool CWipeEngine::PrepareForDelete(const QString& path) {
    // The empty context gives a wiper without the engine's method, gate or window, so the first
    // path can be prepared on the GUI thread before any wipe context exists.
    return FileWiper(FileWipeContext{}).PrepareForDelete(path);
}

FileWipeSteps CWipeEngine::DefaultFileWipeSteps(const QString& wipeFolder) {
    FileWipeContext context;
    // m_nMethod must already be a valid index into m_arrMethods, and m_pFatScrubber must be set;
    // both are used here without a check.
    context.method = m_arrMethods[static_cast<std::size_t>(m_nMethod)].get();
    context.methodName = m_strMethodName;
    context.fileSystem = m_strFileSystem;
    context.isFat = m_pFatScrubber->IsFat();
    context.gate = m_pGate.get();
    context.progress = m_pProgressDlg.get();
    // The count-text callback is set only when a progress window exists; a wipe with no window
    // leaves it empty.
    if (WipeProgressWindow* window = m_pProgressDlg.get())
        context.setCountText = [window](const QString& text) { window->SetCountText(text); };
    context.outputLine = [this](const QString& line) { ShowOutputLine(line); };
    context.deletedPath = [this](const QString& path) { AddDeletedPath(path); };
    context.registerFatFolder = [this](const QString& folder) {
        return m_pFatScrubber->RegisterFolder(folder, false);
    };
    context.seconds = m_clock;
    context.fileCount = m_nFileCount;
    // Reports who else holds the file's descriptor open: the first process user found, by name and
    // pid, or else a text naming the other users. It gives nothing when the file is open nowhere
    // else.
    context.otherHolder = [](int fd) -> std::optional<OtherHolder> {
        const platform::OpenElsewhere elsewhere = platform::openElsewhere(fd);
        if (!elsewhere.open)
            return std::nullopt;
        for (const platform::MediumUser& user : elsewhere.users)
            if (user.kind == platform::MediumUser::Kind::Process)
                return OtherHolder{QString::fromStdString(user.process.name),
                                   static_cast<long long>(user.process.pid),
                                   {}};
        // "it is in use: /dev/loop3 is mounted on /mnt"; empty when nobody was named.
        return OtherHolder{{}, 0, FileUsersText(elsewhere.users)};
    };
    context.beforePasses = m_beforePasses;
    // Runs on the worker and adds up into m_nWipedBytes the bytes of each file the wiper deletes.
    context.wipedBytes = [this](std::uint64_t bytes) { m_nWipedBytes += bytes; };
    context.boundary = m_pBoundary;
    context.afterFlush = VolumeSourceFlushFor(wipeFolder);
    // One shared wiper backs all four returned functions, so they keep it alive together and share
    // its state; StoppedIn, for example, tells the file where WipeFileList or WipeFolder stopped.
    auto wiper = std::make_shared<FileWiper>(std::move(context));
    return {[wiper](const QString& path) { return wiper->PrepareForDelete(path); },
            [wiper](const QStringList& files) { return wiper->WipeFileList(files); },
            [wiper](const QString& folder) { return wiper->WipeFolder(folder); },
            [wiper] { return wiper->StoppedIn(); }};
}
