// Writes the English language file: every source text of the program with itself as its
// translation, so that line-break escapes and product placeholders resolve for English users.
//
// Usage: mklanguagefile <output.lif> <source root> <folder>...

#include "recovery/engine/winifile.h"
#include "tools/SourceTextScanner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program needs the output, the root and at least one folder; 2 means a usage error.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: mklanguagefile <output.lif> <source root> <folder>...\n");
        return 2;
    }
    const QString output = args[1];
    // Every folder is checked before scanning, so a misspelt folder stops the run instead of
    // producing a file that lacks its texts.
    for (const QString& folder : args.mid(3)) {
        if (!QFileInfo(QDir(args[2]).filePath(folder)).isDir()) {
            std::fprintf(stderr, "mklanguagefile: no source folder %s\n", qPrintable(folder));
            return 1;
        }
    }
    // The map is sorted by key, so the numbering below follows text order, not file order.
    const std::map<QString, QString> texts = ScanSourceTree(args[2], args.mid(3));

    QFile::remove(output);
    TWideMemIniFile file(output);
    const QString info = "languageinfo";
    file.WriteInteger(info, "baseid", 1033);
    file.WriteInteger(info, "mslangid", 1033);
    file.WriteString(info, "sname", "English");
    file.WriteString(info, "dname", "English");
    file.WriteString(info, "Charset", "ANSI_CHARSET");
    file.WriteString(info, "DefaultFont", "DejaVu Sans");
    file.WriteString(info, "helppage", "English/index.htm");
    // This equals the number of texts, one past the last index written below.
    file.WriteInteger(info, "appendstringid", static_cast<std::int32_t>(texts.size()));
    int i = 0;
    // Each text i gets three entries: ci is the file it was found in, si is the text, and di is
    // the same text as its translation. For example, two texts give c0, s0, d0, c1, s1, d1 and
    // appendstringid 2.
    for (const auto& [key, origin] : texts) {
        const QString n = QString::number(i++);
        file.WriteString("content", "c" + n, origin);
        file.WriteString("content", "s" + n, key);
        file.WriteString("content", "d" + n, key);
    }
    // The entries are written out here, and a failure at this point is the only write error
    // reported.
    if (!file.UpdateFile()) {
        std::fprintf(stderr, "mklanguagefile: cannot write %s\n", qPrintable(output));
        return 1;
    }
    // Here i equals texts.size().
    std::printf("mklanguagefile: %d texts written to %s\n", i, qPrintable(output));
    return 0;
}
