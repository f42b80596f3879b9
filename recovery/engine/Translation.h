#pragma once
// The languages of the program and the active one: the list of language files of a folder, the
// string table of the active language, the translation of source texts with their line-break
// escapes and product placeholders, and the font adaptation of the active language. Headless:
// the program's translation object (recovery/app/lang.h) adds the widgets and the stored choice.
//
// Threads: GUI thread only: the translation in force (SetTranslationInForce) is set at start-up
// and when the user changes the language, and read by TranslateText on the GUI thread.

#include "carving/HashTables.h"

#include <QString>
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// One of the ten font replacements of a language.
struct TFontReplacement {
    QString fromName;
    QString toName;  // empty: the language's default font
    std::int32_t enlargement = 0;
    bool removeBold = false;  // key "ReplaceFontTo%dRemoveBold"
};

// What a language file says about its language (section "languageinfo").
struct TLanguageInfo {
    std::int32_t baseId = 0;
    std::int32_t msLangId = 0;
    QString shortName = QStringLiteral("English");
    QString displayName = QStringLiteral("English");
    std::int32_t charset = 1;
    QString defaultFont = QStringLiteral("Times New Roman");
    std::array<TFontReplacement, 10> fontReplacements;
    int replacementCount = 0;  // entries whose from-name is not empty
    QString helpPage = QStringLiteral("english\\recovery.htm");
    QString driverHelpPage = QStringLiteral("english\\userguide.htm#start");
    bool helpEnabled = true;
    bool wizardEnabled = true;
    std::int32_t stringCount = 0;
    bool encoded = false;
    std::int32_t checksum = 0;
};

// The parts of a font that a language adapts.
struct TFontSpec {
    QString name;
    int size = 0;  // points
    bool bold = false;
    std::int32_t charset = 0;
};

// The character-set value of a Windows character-set name; 1 (DEFAULT_CHARSET) for any other.
std::int32_t CharsetFromName(const QString& name);

// Line breaks (CR LF, CR, LF) become the two characters backslash and "n".
QString EscapeLineBreaks(const QString& text);
// A "\r\n" pair, then every other "\r" and "\n", becomes one line break.
QString UnescapeLineBreaks(const QString& text);

// The texts that replace the placeholders of translated texts.
struct TProductTexts {
    QString productNameShort = QStringLiteral("Tembrix");
    QString productNameLong = QStringLiteral("Tembrix");
    QString companyName = QStringLiteral("Ardmoor");
    QString companyType = QStringLiteral("Corporation");
    QString version;  // the program's short version, "Major.Minor"
    QString website = QStringLiteral("https://www.tembrix.example/");
};

QString ExpandPlaceholders(const QString& text, const TProductTexts& product);

// Whether a language's display name is a plain name that may name a folder of its own (the
// help pages' folder): not empty, not "." or "..", without a separator, drive colon or control
// character. A language file whose display name is not is not listed.
bool IsPlainLanguageName(const QString& name);

class TTranslationBase {
public:
    TTranslationBase();
    virtual ~TTranslationBase();
    TTranslationBase(const TTranslationBase&) = delete;
    TTranslationBase& operator=(const TTranslationBase&) = delete;

    // Lists the language files ("*.lif") of a folder; true when at least one was listed.
    bool LoadLanguageList(const QString& folder);
    int LanguageCount() const { return static_cast<int>(languages_.size()); }
    // The info of a listed language; false for an index beyond the list.
    bool GetLanguageInfo(int index, TLanguageInfo& info) const;
    QString LanguageFile(int index) const;
    // The list index of the first language with the base id, or -1.
    int IndexOfBaseId(std::int32_t baseId) const;

    // Activates a listed language; refused when one is active already.
    bool SwitchToLanguage(std::int32_t baseId);
    bool SwitchToLanguageIndex(int index);
    // The base id of the active language; 0 while none is active.
    std::int32_t ActiveBaseId() const { return activeBaseId_; }
    const TLanguageInfo& ActiveInfo() const { return activeInfo_; }

    // The source text in the active language (see TranslateText).
    QString Translate(const QString& source) const;
    // Adapts a font to the active language: character set and font replacements.
    TFontSpec MapFont(TFontSpec font) const;

    // The product texts of the placeholders.
    TProductTexts Product;
    // Every text missing from the active language is reported.
    bool TestMode = false;

    // Reads the info of a language file's section "languageinfo".
    static TLanguageInfo ReadLanguageInfo(const class TWideCustomIniFile& file);

private:
    struct Entry {
        QString path;
        TLanguageInfo info;
    };
    void loadStrings(const QString& path);
    void reportMissing(const QString& key) const;

    std::vector<Entry> languages_;
    mutable TStringTable strings_;  // lookups move its cursor only
    std::deque<QString> values_;    // the translated texts the table points to
    std::int32_t activeBaseId_ = 0;
    TLanguageInfo activeInfo_;
};

// The translation that TranslateText uses (not owned); nullptr: texts are only trimmed.
void SetTranslationInForce(const TTranslationBase* translation);
const TTranslationBase* TranslationInForce();
