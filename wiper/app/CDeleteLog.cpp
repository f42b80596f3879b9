/*
 * Keeps the wiping program's log path in the profile and carries out choosing, viewing and
 * clearing that log. The stored name is read at construction and again by ViewLog, and FileName
 * places a relative name inside LogFolder, which makes the private folder when it is missing.
 * ChooseFile only creates a missing file and stores the name. Clear is the one writer: it opens
 * through openLogForWriting, which refuses links and non-regular files, then truncates the file
 * and writes a header stamped by the clock. Profile and file failures are shown in message boxes,
 * not returned.
 */
#include "wiper/app/CDeleteLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/FileIo.h"
#include "platform/base/PrivateFolder.h"
#include "platform/desktop/FileDialog.h"
#include "platform/desktop/Profile.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/dialogs/CLogViewerDlg.h"
#include "wiper/engine/ShowWin32Error.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

const QString kSection = QStringLiteral("Log");
const QString kEntry = QStringLiteral("fname");
// Owner read and write only; this applies just to files created here, and existing files keep
// their mode.
constexpr mode_t kLogMode = 0600;

QString storedName(platform::Profile& profile) {
    return profile.GetProfileString(kSection, kEntry, QString::fromLatin1(kDefaultLogName));
}

// Why the profile could not be written, in the program's language.
QString profileWriteFailureText(const platform::Profile& profile) {
    const std::optional<platform::IniWriteFailure> failure = profile.lastWriteFailure();
    // Without structured failure details, the profile's own error text is shown.
    if (!failure)
        return profile.lastError();
    switch (failure->reason) {
        case platform::IniWriteFailure::Reason::FolderNotCreated:
            return skarvel::FormatResString(res::IDS_PROFILE_FOLDER_NOT_CREATED, {failure->path});
        case platform::IniWriteFailure::Reason::AccessDenied:
            return skarvel::FormatResString(res::IDS_PROFILE_ACCESS_DENIED, {failure->path});
        case platform::IniWriteFailure::Reason::Damaged:
            // Damaged leaves the switch to the return below, which also covers any value outside
            // the listed reasons.
            break;
    }
    return skarvel::FormatResString(res::IDS_PROFILE_DAMAGED, {failure->path});
}

// Opens the log for writing: never through a symbolic link, never anything but a regular file
// (a device or a FIFO named as the log stays untouched). -1 with the errno value in error on
// failure.
int openLogForWriting(const QString& path, int& error) {
    const QByteArray native = QFile::encodeName(path);
    platform::FileHandle fd(
        ::open(native.constData(),
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, kLogMode));
    struct stat info {};
    int flags = -1;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0) {
        error = errno;
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        // A directory reports EISDIR, and any other non-regular type reports EINVAL.
        error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    if ((flags = ::fcntl(fd.get(), F_GETFL)) < 0 ||
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
        return -1;
    }
    // Ownership passes to the caller; otherwise the FileHandle would close the descriptor on
    // return.
    return fd.release();
}

}  // namespace

QString LogFolder() {
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    // An empty or relative XDG_STATE_HOME is ignored. For example, "state" gives
    // "~/.local/state/tembrixskarvel/".
    if (!state.startsWith(QLatin1Char('/')))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = QDir::cleanPath(state + QStringLiteral("/tembrixskarvel"));
    // When the folder cannot be made the result is empty, so FileName yields empty for relative
    // names and Clear reports that.
    return platform::CreatePrivateFolder(folder).ok() ? folder + QLatin1Char('/') : QString();
}

CDeleteLog::CDeleteLog(platform::Profile& profile, ReportClock clock)
    : m_profile(profile), m_clock(std::move(clock)), m_strFileName(storedName(profile)) {
    // An empty clock is replaced here, so m_clock() in Clear can always be called.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

QString CDeleteLog::FileName() const {
    // For example, "Ostrafel.log" becomes LogFolder() + "Ostrafel.log", "/tmp/x.log" is returned
    // unchanged, and an empty name stays empty.
    if (m_strFileName.isEmpty() || QDir::isAbsolutePath(m_strFileName))
        return m_strFileName;
    const QString folder = LogFolder();
    return folder.isEmpty() ? QString() : folder + m_strFileName;
}

void CDeleteLog::ChooseFile(QWidget* /*parent*/) {
    platform::FileDialogRequest request;
    // The filter of the save dialog in the program's language, without the terminating "||".
    request.filter = skarvel::LoadResString(res::IDS_LOG_FILTER);
    request.directory = QFileInfo(FileName()).path();
    const std::optional<QString> chosen = platform::showSaveFileDialog(request);
    if (!chosen || chosen->isEmpty())
        return;
    QString name = *chosen;
    // For example, "wipe" becomes "wipe.log", while "wipe.txt" and "wipe." are kept as typed.
    if (QFileInfo(name).suffix().isEmpty() && !name.endsWith(QLatin1Char('.')))
        name += QStringLiteral(".log");
    // A new log is created empty; an existing file or link of that name stays as it is, and a
    // failure here shows when the log is cleared or viewed.
    const QByteArray native = QFile::encodeName(name);
    // With O_EXCL and O_NOFOLLOW, an existing file or link makes open fail and is left alone. The
    // result is ignored, and the handle closes when it goes out of scope.
    platform::FileHandle created(
        ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kLogMode));
    // The name is kept in memory even when the profile refuses it.
    m_strFileName = name;
    if (!m_profile.WriteProfileString(kSection, kEntry, name)) {
        AfxMessageBox(profileWriteFailureText(m_profile), platform::PromptButtons::Ok,
                      platform::PromptIcon::Error);
    }
}

void CDeleteLog::ViewLog(QWidget* parent) {
    // Reloaded from the profile, so the viewer shows the stored log rather than a name the profile
    // did not accept.
    m_strFileName = storedName(m_profile);
    CLogViewerDlg viewer(FileName(), parent, m_profile, m_clock);
    viewer.exec();
}

void CDeleteLog::Clear(QWidget* /*parent*/) {
    if (AfxMessageBox(res::IDS_LOG_CLEAR_QUESTION, platform::PromptButtons::YesNo) !=
        platform::PromptResult::Yes)
        return;
    const QString path = FileName();
    if (path.isEmpty()) {
        // With no log folder, the failure is reported as access denied on the default name.
        ShowWin32Error(QString::fromLatin1(kDefaultLogName), EACCES);
        return;
    }
    int error = 0;
    platform::FileHandle fd(openLogForWriting(path, error));
    if (fd.get() < 0) {
        ShowWin32Error(path, static_cast<std::uint32_t>(error));
        return;
    }
    const QByteArray header =
        skarvel::FormatResString(res::IDS_LOG_START, {LogTimeText(m_clock())}).toUtf8();
    // errno is cleared so that a step failing without setting it is reported as EIO.
    errno = 0;
    const bool written =
        ::ftruncate(fd.get(), 0) == 0 &&
        platform::writeAll(fd.get(), reinterpret_cast<const std::uint8_t*>(header.constData()),
                           static_cast<std::size_t>(header.size())) &&
        fd.close();
    if (!written)
        ShowWin32Error(path, static_cast<std::uint32_t>(errno != 0 ? errno : EIO));
}
