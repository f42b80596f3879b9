/*
 * Maps the program's language codes to a resource library and a Qt locale through one table, and
 * keeps the user's choice as an integer in the current user's registry store. Lookups walk the
 * table in order. A code absent from it counts as unknown, with English as the fallback.
 */
#include "wiper/app/LanguageChoice.h"

#include <QDebug>
#include <QFileInfo>

#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Registry.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/resources/LanguageLibrary.h"

// Each row holds a language code, a further id, the library's base name (empty for English, which
// keeps the built-in resources) and the Qt locale name.
const std::array<LanguageEntry, 15> kLanguages = {{
    {kEnglishLanguage, 1051, "", "en"},
    {kJapaneseLanguage, 1052, "SkarvelJpn", "ja"},
    {3000, 1053, "SkarvelGer", "de"},
    {21000, 1054, "SkarvelEsp", "es"},
    {11000, 1055, "SkarvelPrt", "pt"},
    {9000, 1056, "SkarvelFrn", "fr"},
    {5000, 1057, "SkarvelIta", "it"},
    {25000, 1058, "SkarvelChnTrad", "zh_TW"},
    {29000, 1059, "SkarvelChn", "zh_CN"},
    {4000, 1060, "SkarvelDutch", "nl"},
    {9001, 1064, "SkarvelArabic", "ar"},
    {9002, 1065, "SkarvelGreek", "el"},
    {9003, 1066, "SkarvelHebrew", "he"},
    {9004, 1067, "SkarvelRussian", "ru"},
    {9005, 1068, "SkarvelTurkish", "tr"},
}};

// 0 means no stored choice, which also covers a missing or unreadable value.
std::int32_t ReadLanguageCode() {
    return platform::currentUserRegistry()
        .readInteger(QLatin1String(kSkarvelRegistryKey), QLatin1String(kLanguageValueName))
        .value_or(0);
}

void ForgetLanguageCode() {
    platform::Registry& registry = platform::currentUserRegistry();
    // Writing 0 rather than deleting the value makes ReadLanguageCode report no choice at the next
    // start.
    if (!registry.writeInteger(QLatin1String(kSkarvelRegistryKey),
                               QLatin1String(kLanguageValueName), 0))
        qWarning().noquote() << "The language choice could not be reset:" << registry.lastError();
}

QString GetLanguageLibraryName(std::int32_t code) {
    for (const LanguageEntry& entry : kLanguages) {
        if (entry.code != code)
            continue;
        // English gives an empty name like an unknown code, but without the message.
        if (code == kEnglishLanguage)
            return QString();
        return skarvel::LanguageLibrary::FileName(QString::fromLatin1(entry.library));
    }
    // An unknown code is reported to the user here, so callers see only the empty name.
    AfxMessageBox(QStringLiteral("Unknown language in registry.\nUsing English instead."));
    return QString();
}

bool IsLanguageShipped(std::int32_t code) {
    for (const LanguageEntry& entry : kLanguages) {
        if (entry.code != code)
            continue;
        if (code == kEnglishLanguage)
            return true;
        // A language counts as shipped only when its library file is present in the program
        // folder.
        return QFileInfo(LanguageLibraryPath(skarvel::LanguageLibrary::FileName(
                             QString::fromLatin1(entry.library))))
            .isFile();
    }
    return false;
}

QString QtLocaleName(std::int32_t code) {
    for (const LanguageEntry& entry : kLanguages)
        if (entry.code == code)
            return QString::fromLatin1(entry.locale);
    // Unknown codes fall back to the English locale.
    return QStringLiteral("en");
}

QString LanguageLibraryPath(const QString& libraryName) {
    // The name is appended directly to the program folder, with no separator added.
    return QString::fromStdString(platform::programFolder()) + libraryName;
}
