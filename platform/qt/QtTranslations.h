#pragma once
// Qt's own translations: the texts of its standard buttons and dialogs ("qtbase_<language>" from
// Qt's translation folder), for the programs whose windows use them.

class QLocale;
class QTranslator;

// Loads Qt's translations for a locale into translator and installs it; false when Qt has none
// for that language (English needs none).
bool InstallQtTranslations(QTranslator& translator, const QLocale& locale);
