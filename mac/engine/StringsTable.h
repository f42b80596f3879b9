#pragma once
// A strings table: translations keyed by the English text. The file holds UTF-8 entries of the
// form  "English" = "Translation";  with C comments, and the escapes \" \\ \n \r \t inside the
// quotes. A key without an entry stands for itself.

#include <QHash>
#include <QString>
#include <optional>

class StringsTable {
public:
    StringsTable() = default;

    // The table of a file's text, or nothing with the reason (and line) in error.
    static std::optional<StringsTable> parse(const QByteArray& text, QString* error);
    // The table of a file, or nothing with the reason in error (a missing file included).
    static std::optional<StringsTable> load(const QString& fileName, QString* error);

    QString lookup(const QString& english) const { return entries_.value(english, english); }
    bool contains(const QString& english) const { return entries_.contains(english); }
    bool isEmpty() const { return entries_.isEmpty(); }

private:
    QHash<QString, QString> entries_;
};
