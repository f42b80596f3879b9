#pragma once
// Helpers of the start-up tests: a temporary working directory and paths of the build.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The built program, which carries the version block.
inline QString tembrixBinary() {
    return QStringLiteral(TEMBRIX_BINARY_DIR "/bin/tembrix");
}

// Makes a fresh temporary folder the current directory for the lifetime of the object.
class TempWorkingDir {
public:
    TempWorkingDir() : previous_(QDir::currentPath()) {
        EXPECT_TRUE(dir_.isValid());
        QDir::setCurrent(dir_.path());
    }
    ~TempWorkingDir() { QDir::setCurrent(previous_); }
    TempWorkingDir(const TempWorkingDir&) = delete;
    TempWorkingDir& operator=(const TempWorkingDir&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QString previous_;
    QTemporaryDir dir_;
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
