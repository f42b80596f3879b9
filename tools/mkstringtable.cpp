// mkstringtable SOURCE HEADER TABLE: reads the readable resource source of tembrixskarvel and
// writes the header of named ids and the C++ source of the built-in resource table.
// mkstringtable --library SOURCE TABLE: reads a translated resource source and writes the C++
// source of a language library (its table and its one exported entry).
// Files whose content would not change are left alone, so that nothing is rebuilt for nothing.

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>
#include <cstring>

#include "tools/ResourceSource.h"

namespace {

bool writeIfChanged(const QString& name, const QByteArray& content) {
    QFile existing(name);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    existing.close();
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit()) {
        std::fprintf(stderr, "mkstringtable: cannot write %s: %s\n", qPrintable(name),
                     qPrintable(out.errorString()));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool library = argc == 4 && std::strcmp(argv[1], "--library") == 0;
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: mkstringtable SOURCE HEADER TABLE\n"
                     "       mkstringtable --library SOURCE TABLE\n");
        return 2;
    }
    const char* sourceArg = library ? argv[2] : argv[1];
    QFile source(QString::fromLocal8Bit(sourceArg));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkstringtable: cannot read %s: %s\n", sourceArg,
                     qPrintable(source.errorString()));
        return 1;
    }
    const QByteArray bytes = source.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        std::fprintf(stderr, "mkstringtable: %s is not UTF-8 text\n", sourceArg);
        return 1;
    }
    QString error;
    const auto parsed = tools::parseResourceSource(text, &error);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", sourceArg, qPrintable(error));
        return 1;
    }
    if (library)
        return writeIfChanged(QString::fromLocal8Bit(argv[3]),
                              tools::languageLibrarySource(*parsed))
                   ? 0
                   : 1;
    if (!writeIfChanged(QString::fromLocal8Bit(argv[2]), tools::resourceIdsHeader(*parsed)) ||
        !writeIfChanged(QString::fromLocal8Bit(argv[3]), tools::builtinTableSource(*parsed)))
        return 1;
    return 0;
}
