#pragma once
// Finds the English source texts of the program in its C++ sources: the string literals passed
// to TranslateText (also through a variable of the same file that is set from literals) and to
// SourceText, and, in GUI sources, the literals given to the texts of translated controls
// (setText, setWindowTitle, setToolTip, setTitle, addAction, addMenu and the constructors of
// labels, buttons, actions and menus). A member given there ("b.caption") is looked up in the
// file's tables of its struct ("constexpr Row kRows[] = {{...}, ...}"); a parameter of the
// enclosing function is followed to the literals that the file's calls of that function give.

#include <QString>
#include <QStringList>
#include <map>

struct TSourceScanOptions {
    bool controlTexts = false;  // also the texts of controls (GUI sources)
};

// The literal values (escape sequences resolved) found in one source text, in order of
// appearance, duplicates removed.
QStringList ScanSourceTexts(const QString& source, const TSourceScanOptions& options);

// Whether the sources of a folder build windows, so that their control texts count: the folders
// named "app" (a program's windows) and "qt" (the Qt stand-ins).
bool IsGuiFolder(const QString& folder);

// Scans every *.cpp and *.h file in the folders, each folder alone (not the folders below it, so
// that code moved elsewhere is missed loudly rather than scanned by accident); the texts of GUI
// folders include control texts. Result: language-file key (trimmed, line breaks escaped) -> the
// first file (relative to root) that holds it.
std::map<QString, QString> ScanSourceTree(const QString& root, const QStringList& folders);
