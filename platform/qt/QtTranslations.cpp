#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QTranslator& translator, const QLocale& locale) {
    const QString file = QStringLiteral("qtbase_") + locale.name();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "de_DE" falls back to "de"; a missing file means Qt's English texts.
    if (!translator.load(file, folder))
        return false;
    return QCoreApplication::installTranslator(&translator);
}
