#pragma once
// Qt's own texts (standard buttons such as Yes, No, Cancel and Save, the file dialogs) in the
// language the program speaks. GUI thread.

class QLocale;
class QTranslator;

// Loads Qt's own translations (the texts of standard buttons and dialogs, "qtbase_<language>"
// from Qt's translation folder) for a locale into translator and installs it; false when Qt has
// none for that language (English needs none).
bool InstallQtTranslations(QTranslator& translator, const QLocale& locale);
