#pragma once
// Fixtures made by tools once per build, not once per test case: each is a folder under
// TEMBRIX_BINARY_DIR "/fixtures", named by the fixture and a hash of its recipe (so a changed
// recipe makes a new one). The maker fills a fresh temporary folder beside it, which is then
// renamed into place in one step: test cases that run in parallel processes never see a half-made
// fixture, and when two make it at once the first rename wins and the other copy is dropped.
//
//   const BuiltFixture f = buildFixture("cards", recipe, [&](const QString& dir) {
//       return runTool("convert", {..., dir + "/a.jpg"}, &log) ? QString() : log;
//   });
//   if (!f.error.isEmpty()) FAIL() << f.error.toStdString();
//   ... f.file("a.jpg") ...

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "support/ToolRun.h"

namespace testsupport {

struct BuiltFixture {
    QString dir;           // the fixture's folder; empty when it could not be made
    QString error;         // why it could not be made
    bool missing = false;  // a tool it needs is not installed (error names it): skip
    QString file(const QString& name) const { return dir + '/' + name; }
};

// The fixture folder for name and recipe, made by make(folder) when it does not exist yet; make
// returns an empty string on success, else the reason (the half-made folder is then removed).
inline BuiltFixture buildFixture(const QString& name, const QString& recipe,
                                 const std::function<QString(const QString& dir)>& make) {
    const QString root = QStringLiteral(TEMBRIX_BINARY_DIR "/fixtures");
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(recipe.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    const QString final = root + '/' + name + '-' + hash;
    if (QFileInfo(final).isDir())
        return {final, {}};
    if (!QDir().mkpath(root))
        return {{}, "cannot create " + root};
    QByteArray pattern = QFile::encodeName(root + "/." + name + "-XXXXXX");
    if (::mkdtemp(pattern.data()) == nullptr)
        return {{}, "cannot create a folder in " + root};
    const QString temp = QFile::decodeName(pattern);
    const QString failure = make(temp);
    if (!failure.isEmpty()) {
        QDir(temp).removeRecursively();
        return {{}, failure};
    }
    // rename() over an existing non-empty folder fails: another process made it first.
    if (std::rename(pattern.constData(), QFile::encodeName(final).constData()) != 0) {
        const int error = errno;
        QDir(temp).removeRecursively();
        if (!QFileInfo(final).isDir())
            return {{},
                    "cannot rename " + temp + " to " + final + ": " +
                        QString::fromLocal8Bit(std::strerror(error))};
    }
    return {final, {}};
}

// Files made by a chain of tool runs once per build: each command is the program and its
// arguments, which name the files of the fixture folder as "{dir}/name".
inline BuiltFixture toolFixture(const QString& name, const std::vector<QStringList>& commands) {
    QString recipe;
    for (const QStringList& command : commands) {
        if (const QString tool = missingTool({command.value(0)}); !tool.isEmpty())
            return {{}, tool + " is not installed", true};
        recipe += command.join(' ') + '\n';
    }
    return buildFixture(name, recipe, [&](const QString& dir) -> QString {
        QString log;
        for (QStringList command : commands) {
            command.replaceInStrings(QStringLiteral("{dir}"), dir);
            if (!runTool(command.value(0), command.mid(1), &log))
                return log;
        }
        return {};
    });
}

}  // namespace testsupport
