#pragma once
// The program's translation: the strings table of the user's language, looked up by the
// English text. Windows are translated through translateStrings (mac/app); alerts look their
// texts up here directly. The language of the table is the program's locale for numbers.
// One shared instance; main thread only.

#include "mac/engine/StringsTable.h"

#include <QLocale>
#include <QString>
#include <QStringList>

class Lang {
public:
    static Lang& sharedInstance();

    // Loads "<folder>/<language>.lproj/Localizable.strings" of the first language that has one
    // ("de-DE" tries de-DE, de_DE, then de); English texts when none has. A damaged table is
    // logged and left out.
    void loadTable(const QString& folder, const QStringList& languages);
    // The languages of the user, best first.
    static QStringList userLanguages();
    // Also makes the number format of the language the program's (QLocale's default), so that
    // every window writes numbers in the language it speaks.
    void setTable(StringsTable table, QString language = {});
    // The number format of a language (a table's name: "de", "de_CH"); English (empty) keeps
    // the point of the C locale. No group separators.
    static QLocale programLocale(const QString& language);
    // The language whose table is in use; empty for English.
    const QString& language() const { return language_; }

    // The table entry of an English text, or the text itself.
    QString tableString(const QString& english) const { return table_.lookup(english); }
    // The table entry with "$AppNameShort" and "$AppNameLong" replaced by the product name.
    QString localizedStringForKey(const QString& english) const;
    // Every occurrence of search replaced by replacement.
    static QString replaceWordsInString(QString text, const QString& search,
                                        const QString& replacement);

    bool mDisableSmallFonts = false;
    bool mDisableBoldFonts = false;

private:
    Lang() = default;

    StringsTable table_;
    QString language_;
};

// Short form for the texts of alerts and log-free messages: the table entry.
inline QString MacText(const char* english) {
    return Lang::sharedInstance().tableString(QString::fromUtf8(english));
}
