#include "wiper/app/LanguageChoice.h"

#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Registry.h"
#include "wiper/app/AfxMessageBox.h"
#include "wiper/resources/LanguageLibrary.h"

const std::array<LanguageEntry, 15> kLanguages = {{
    {kEnglishLanguage, 1051, ""},
    {kJapaneseLanguage, 1052, "SkarvelJpn"},
    {3000, 1053, "SkarvelGer"},
    {21000, 1054, "SkarvelEsp"},
    {11000, 1055, "SkarvelPrt"},
    {9000, 1056, "SkarvelFrn"},
    {5000, 1057, "SkarvelIta"},
    {25000, 1058, "SkarvelChnTrad"},
    {29000, 1059, "SkarvelChn"},
    {4000, 1060, "SkarvelDutch"},
    {9001, 1064, "SkarvelArabic"},
    {9002, 1065, "SkarvelGreek"},
    {9003, 1066, "SkarvelHebrew"},
    {9004, 1067, "SkarvelRussian"},
    {9005, 1068, "SkarvelTurkish"},
}};

std::int32_t ReadLanguageCode() {
    return platform::currentUserRegistry()
        .readInteger(QLatin1String(kSkarvelRegistryKey), QLatin1String(kLanguageValueName))
        .value_or(0);
}

QString GetLanguageLibraryName(std::int32_t code) {
    for (const LanguageEntry& entry : kLanguages) {
        if (entry.code != code)
            continue;
        if (code == kEnglishLanguage)
            return QString();
        return skarvel::LanguageLibrary::FileName(QString::fromLatin1(entry.library));
    }
    AfxMessageBox(QStringLiteral("Unknown language in registry.\nUsing English instead."));
    return QString();
}

QString LanguageLibraryPath(const QString& libraryName) {
    return QString::fromStdString(platform::programFolder()) + libraryName;
}
