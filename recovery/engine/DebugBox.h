#pragma once
// The debug log: one English trace file, numbered lines, flushed line by line.
//
// Threads: GUI thread only. DebugOutput and the line counter are unsynchronised; every caller
// in the recovery program, engine and windows, runs on the GUI thread.

#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

class TDebugBox {
public:
    // Installs the debug log as the log sink of the shared libraries (platform/base/LogSink.h),
    // which hands their lines to DebugLog.
    TDebugBox();
    ~TDebugBox();
    TDebugBox(const TDebugBox&) = delete;
    TDebugBox& operator=(const TDebugBox&) = delete;

    // Creates or truncates the file and writes the session header. An empty name does nothing;
    // a file that cannot be created leaves logging off.
    void Open(const QString& fileName);
    // Writes one line (CR LF ended) and flushes it, when a file is open. A failed write closes
    // the file and stops logging.
    void Add(const QString& text);

    // The path of the open log; empty when no file is open.
    const QString& fileName() const { return fileName_; }

    // The clock of the session header; the system clock unless replaced.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

private:
    // Stops logging after a failure. The line describing the failure is handed to Add, which
    // drops it because no file is open any more.
    void fail(const QString& line);

    QString fileName_;
    QFile file_;
    std::function<QDateTime()> clock_;
};

// The one log object; null until the program creates it, so that lines logged before are dropped.
extern std::unique_ptr<TDebugBox> DebugOutput;

// The folder of the log, ending in '/': the user's own state folder, "$XDG_STATE_HOME/tembrix"
// (an absolute XDG_STATE_HOME only) or "~/.local/state/tembrix", made owner-only when missing.
// Never the current folder, which may lie on the medium being recovered. Empty when it cannot
// be made or is not a plain folder of this user (a symbolic link, another user's).
QString DebugLogFolder();

// Appends one numbered line when DebugOutput exists.
void DebugLog(const QString& text);

// Logs a method's name on entry and the same followed by " done" when the scope ends, however
// it ends: the trace every main operation leaves in the log.
class LoggedCall {
public:
    explicit LoggedCall(QString method) : method_(std::move(method)) { DebugLog(method_); }
    ~LoggedCall() { DebugLog(method_ + QStringLiteral(" done")); }
    LoggedCall(const LoggedCall&) = delete;
    LoggedCall& operator=(const LoggedCall&) = delete;

private:
    QString method_;
};
