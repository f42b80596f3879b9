#pragma once
// Opens the debug log into a temporary file and hands back the lines written since the last look,
// without their "%.5d: " numbers.

#include "recovery/engine/DebugBox.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

class LogCapture {
public:
    LogCapture() {
        DebugOutput = std::make_unique<TDebugBox>();
        DebugOutput->Open(dir_.filePath("debug.txt"));
    }
    ~LogCapture() { DebugOutput.reset(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList take() {
        QFile file(dir_.filePath("debug.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        static const QRegularExpression numbered("^\\d{5}: ");
        QStringList lines;
        for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n")) {
            if (line.contains(numbered))
                lines << line.mid(7);
        }
        QStringList fresh = lines.mid(seen_);
        seen_ = lines.size();
        return fresh;
    }

private:
    QTemporaryDir dir_;
    qsizetype seen_ = 0;
};
