#pragma once
// The user-interface languages of the wiping program: the stored language code, the language
// resource library of each code and where it is looked for. GUI thread.
#include <QString>
#include <array>
#include <cstdint>

// Where the language code is kept (the per-user registry) and under which value.
inline constexpr const char* kSkarvelRegistryKey = "SOFTWARE\\Orvik\\Tembrix Skarvel";
inline constexpr const char* kLanguageValueName = "LanguageBaseId";

// The code of the program's own (English) resources.
inline constexpr std::int32_t kEnglishLanguage = 1000;
inline constexpr std::int32_t kJapaneseLanguage = 7000;

struct LanguageEntry {
    std::int32_t code;
    int buttonId;         // the radio button of the "Select Language" dialog
    const char* library;  // the base name of the resource library; empty for English
    const char* locale;   // the language of Qt's own texts ("de")
};

// Every language the program knows, in the order of the table of codes.
extern const std::array<LanguageEntry, 15> kLanguages;

// The stored language code; 0 when the key or the value is missing.
std::int32_t ReadLanguageCode();

// Drops the stored language code, so that the next start asks for the language again.
void ForgetLanguageCode();

// The file name of the resource library of a code ("libSkarvelGer.so"): empty for English.
// Any code that is not in the table shows "Unknown language in registry.\nUsing English
// instead." and gives an empty name.
QString GetLanguageLibraryName(std::int32_t code);

// Whether the program can speak the language of a code: English always, another one when its
// resource library lies in the program's folder.
bool IsLanguageShipped(std::int32_t code);

// The language of Qt's own texts for a code; English for a code not in the table.
QString QtLocaleName(std::int32_t code);

// The absolute path of a resource library in the program's folder. A program folder that is
// not absolute gives a relative path, which the library loader refuses.
QString LanguageLibraryPath(const QString& libraryName);
