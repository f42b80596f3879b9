#include "recovery/engine/DebugBox.h"

#include "platform/base/FileIo.h"
#include "platform/base/LogSink.h"
#include "recovery/engine/PrivateFolder.h"

#include <QDir>

#include <QLocale>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

std::unique_ptr<TDebugBox> DebugOutput;

namespace {
// Shared by every line of the run, also by lines logged while no file is open.
std::uint32_t lineCounter = 0;

// Takes the lines of the shared libraries (carving, ...) into the debug log, numbered like the
// engine's own, whenever DebugOutput exists.
class DebugLogSink final : public platform::LogSink {
public:
    bool enabled() const override { return DebugOutput != nullptr; }
    void write(const QString& line) override { DebugLog(line); }
};
DebugLogSink debugLogSink;
}  // namespace

TDebugBox::TDebugBox() : clock_([] { return QDateTime::currentDateTime(); }) {
    platform::setLogSink(&debugLogSink);
}

TDebugBox::~TDebugBox() {
    if (fileName_.isEmpty())
        return;
    if (!file_.flush())
        fail(QString::asprintf(
            "EXCEPTION occured closing debug output file: %s at address: %p (TDebugbox.Destroy)",
            qUtf8Printable(file_.errorString()), __builtin_return_address(0)));
    file_.close();
}

void TDebugBox::Open(const QString& fileName) {
    if (fileName.isEmpty())
        return;
    if (file_.isOpen())
        file_.close();
    fileName_ = fileName;

    // The log is never written through a symbolic link and only its owner can read it.
    platform::FileHandle fd(::open(QFile::encodeName(fileName).constData(),
                                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    QString error;
    if (fd.get() < 0) {
        error = QString::fromLocal8Bit(std::strerror(errno));
    } else if (!file_.open(fd.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        error = file_.errorString();
    } else {
        fd.release();  // the file closes it now
        const QDateTime now = clock_();
        const QLocale locale = QLocale::system();
        const QString header =
            QString() + "\r\n" + QString(20, '-') + " NEW SESSION " + QString(20, '-') + "\r\n" +
            locale.toString(now.date(), QLocale::ShortFormat) + " - " +
            locale.toString(now.time(), QLocale::LongFormat) + "\r\n" + QString(60, '-') + "\r\n";
        const QByteArray bytes = header.toUtf8();
        if (file_.write(bytes) == bytes.size() && file_.flush())
            return;
        error = file_.errorString();
    }
    fail(QString::asprintf(
        "EXCEPTION occured creating debug output file: %s at address: %p (TDebugbox.Create)",
        qUtf8Printable(error), __builtin_return_address(0)));
}

void TDebugBox::Add(const QString& text) {
    if (fileName_.isEmpty())
        return;
    const QByteArray bytes = (text + "\r\n").toUtf8();
    if (file_.write(bytes) == bytes.size() && file_.flush())
        return;
    fail(QString::asprintf(
        "EXCEPTION occured writing debug output: %s at address: %p (TDebugbox.Add)",
        qUtf8Printable(file_.errorString()), __builtin_return_address(0)));
}

void TDebugBox::fail(const QString& line) {
    if (file_.isOpen())
        file_.close();
    fileName_.clear();
    Add(line);
}

void DebugLog(const QString& text) {
    if (!DebugOutput)
        return;
    ++lineCounter;
    // The counter is a 32-bit integer of the run; it wraps as such after 2^31 - 1 lines.
    DebugOutput->Add(QString::asprintf("%.5d: ", static_cast<std::int32_t>(lineCounter)) + text);
}

QString DebugLogFolder() {
    QString state = QFile::decodeName(qgetenv("XDG_STATE_HOME"));
    if (!state.startsWith(QLatin1Char('/')))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    const QString folder = QDir::cleanPath(state + QStringLiteral("/tembrix"));
    return MakePrivateFolder(folder) ? folder + QLatin1Char('/') : QString();
}
