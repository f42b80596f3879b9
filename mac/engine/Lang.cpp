/*
 * Holds the single translation table and the language it belongs to, and turns English texts into
 * the table's texts. loadTable searches the given languages in order for a strings file and passes
 * the first good one to setTable. setTable also makes that language's number format Qt's default
 * locale. Lookups replace the product-name placeholders after the table entry is found.
 */
#include "mac/engine/Lang.h"

#include "mac/engine/MacLog.h"

#include <QFileInfo>
#include <QLocale>

namespace {
const QString kProductName = QStringLiteral("Tembrix");
}

Lang& Lang::sharedInstance() {
    // A function-local static, built on first use.
    static Lang lang;
    return lang;
}

QStringList Lang::userLanguages() {
    return QLocale::system().uiLanguages();
}

void Lang::setTable(StringsTable table, QString language) {
    table_ = std::move(table);
    language_ = std::move(language);
    // Setting the default on every change keeps the number format in step with the table,
    // including on the reset to English.
    QLocale::setDefault(programLocale(language_));
}

QLocale Lang::programLocale(const QString& language) {
    // The language's own format, not the desktop's: a desktop of that language may take its
    // numbers from another (LC_NUMERIC), which would mix two languages in one window.
    QLocale locale = language.isEmpty()
                         ? QLocale::c()
                         : QLocale(QString(language).replace(QLatin1Char('-'), QLatin1Char('_')));
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

void Lang::loadTable(const QString& folder, const QStringList& languages) {
    // The reset comes first, so a search that finds nothing leaves English in use.
    setTable(StringsTable(), {});
    for (const QString& language : languages) {
        // English is the language of the windows themselves.
        if (language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0) ==
            QLatin1String("en"))
            return;
        QStringList names{language, QString(language).replace(QLatin1Char('-'), QLatin1Char('_')),
                          language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0)};
        // For "de" all three names are equal and only one file is tried; "pt-BR" tries pt-BR,
        // pt_BR, then pt.
        names.removeDuplicates();
        for (const QString& name : names) {
            const QString file =
                folder + QLatin1Char('/') + name + QStringLiteral(".lproj/Localizable.strings");
            if (!QFileInfo(file).isFile())
                continue;
            QString error;
            if (auto table = StringsTable::load(file, &error)) {
                setTable(std::move(*table), name);
                return;
            }
            // The search then goes on with the next name.
            MacLog(QStringLiteral("Strings table left out: %1").arg(error));
        }
    }
}

QString Lang::localizedStringForKey(const QString& english) const {
    QString text = table_.lookup(english);
    text = replaceWordsInString(text, QStringLiteral("$AppNameShort"), kProductName);
    return replaceWordsInString(text, QStringLiteral("$AppNameLong"), kProductName);
}

QString Lang::replaceWordsInString(QString text, const QString& search,
                                   const QString& replacement) {
    // An empty search returns the text unchanged.
    if (search.isEmpty())
        return text;
    return text.replace(search, replacement);
}
