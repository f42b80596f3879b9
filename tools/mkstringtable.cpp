// mkstringtable SOURCE HEADER TABLE: reads the readable resource source of tembrixskarvel and
// writes the header of named ids and the C++ source of the built-in resource table. Files whose
// content would not change are left alone, so that nothing is rebuilt for nothing.

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <cstdio>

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
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkstringtable SOURCE HEADER TABLE\n");
        return 2;
    }
    const QString sourceName = QString::fromLocal8Bit(argv[1]);
    QFile source(sourceName);
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkstringtable: cannot read %s: %s\n", argv[1],
                     qPrintable(source.errorString()));
        return 1;
    }
    const QByteArray bytes = source.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes) {
        std::fprintf(stderr, "mkstringtable: %s is not UTF-8 text\n", argv[1]);
        return 1;
    }
    QString error;
    const auto parsed = tools::parseResourceSource(text, &error);
    if (!parsed) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    if (!writeIfChanged(QString::fromLocal8Bit(argv[2]), tools::resourceIdsHeader(*parsed)) ||
        !writeIfChanged(QString::fromLocal8Bit(argv[3]), tools::builtinTableSource(*parsed)))
        return 1;
    return 0;
}
