// Build-time generator: turns the readable signature source into the database file the
// programs load.  Usage: mkfilsigdb SOURCE OUTPUT

#include "carving/SigDbWriter.h"
#include "carving/SignatureSource.h"

#include <QFile>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    // The program needs exactly two arguments. Exit code 2 means a usage error, and 1 means a
    // read, parse or write failure.
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkfilsigdb SOURCE OUTPUT\n");
        return 2;
    }
    QFile source(QString::fromLocal8Bit(argv[1]));
    if (!source.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "mkfilsigdb: cannot read %s: %s\n", argv[1],
                     qUtf8Printable(source.errorString()));
        return 1;
    }
    const QByteArray text = source.readAll();
    const sigdb::SourceResult parsed =
        sigdb::parseSignatureSource(std::string_view(text.constData(), text.size()), argv[1]);
    if (!parsed.ok()) {
        // Every collected error is printed before giving up, so one run reports them all.
        for (const std::string& e : parsed.errors)
            std::fprintf(stderr, "%s\n", e.c_str());
        std::fprintf(stderr, "mkfilsigdb: %zu error(s), no database written\n",
                     parsed.errors.size());
        return 1;
    }
    // Only each parsed record's spec reaches the writer, in source order.
    std::vector<sigdb::RecordSpec> records;
    records.reserve(parsed.records.size());
    for (const sigdb::SourceRecord& r : parsed.records)
        records.push_back(r.spec);
    QString error;
    const QString output = QString::fromLocal8Bit(argv[2]);
    if (!sigdb::writeDatabase(output, records, error)) {
        std::fprintf(stderr, "mkfilsigdb: %s\n", qUtf8Printable(error));
        // Whatever file exists at the output path is removed after a failed write, so no partial
        // database is left behind.
        QFile::remove(output);
        return 1;
    }
    return 0;
}
