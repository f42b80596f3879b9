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

// A fresh state folder (XDG_STATE_HOME) for the lifetime of the object: the debug log goes to
// its "tembrix" folder.
class ScopedStateHome {
public:
    ScopedStateHome()
        : previous_(qgetenv("XDG_STATE_HOME")),
          hadPrevious_(qEnvironmentVariableIsSet("XDG_STATE_HOME")) {
        EXPECT_TRUE(dir_.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir_.path()));
    }
    ~ScopedStateHome() {
        if (hadPrevious_)
            qputenv("XDG_STATE_HOME", previous_);
        else
            qunsetenv("XDG_STATE_HOME");
    }
    ScopedStateHome(const ScopedStateHome&) = delete;
    ScopedStateHome& operator=(const ScopedStateHome&) = delete;

    QString path() const { return dir_.path(); }
    // A file of the program's own state folder.
    QString log(const QString& name) const { return dir_.filePath("tembrix/" + name); }

private:
    QByteArray previous_;
    bool hadPrevious_;
    QTemporaryDir dir_;
};

inline QByteArray readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}
