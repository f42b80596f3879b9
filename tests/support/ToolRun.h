#pragma once
// Runs the tools that make test fixtures (ImageMagick, ffmpeg, exiftool, gsf, mkfs.fat, mtools,
// ...): finds them (also in the system folders a normal user's PATH leaves out), says which one
// is missing, and runs one with its output kept for the failure message.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace testsupport {

// The full path of a tool, looked up in PATH and then in /usr/sbin and /sbin; empty when missing.
inline QString findTool(const QString& program) {
    const QString found = QStandardPaths::findExecutable(program);
    return found.isEmpty() ? QStandardPaths::findExecutable(program, {"/usr/sbin", "/sbin"})
                           : found;
}

// The first of the programs that is not installed; empty when all are.
inline QString missingTool(const QStringList& programs) {
    for (const QString& program : programs)
        if (findTool(program).isEmpty())
            return program;
    return {};
}

// Runs a tool in workDir (the current folder when empty); false, with its output (or why it did
// not start) in log, when it cannot start or fails. mtools run without their media check.
inline bool runTool(const QString& program, const QStringList& args, QString* log = nullptr,
                    const QString& workDir = {}) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MTOOLS_SKIP_CHECK", "1");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        process.setWorkingDirectory(workDir);
    const QString path = findTool(program);
    process.start(path.isEmpty() ? program : path, args);
    const bool ok = process.waitForFinished(120000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!ok && log != nullptr)
        *log += program + " " + args.join(' ') + ": " +
                (process.error() == QProcess::FailedToStart
                     ? QStringLiteral("not started")
                     : QString::fromLocal8Bit(process.readAll())) +
                "\n";
    return ok;
}

// What a tool writes (standard output and error together), whatever its exit code; empty when it
// does not start.
inline QString toolOutput(const QString& program, const QStringList& args) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(findTool(program), args);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAll());
}

}  // namespace testsupport
