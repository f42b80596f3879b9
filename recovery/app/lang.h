#pragma once
// Translation of the user interface: the languages of the program folder, the active language
// and the stored choice of the user.

#include <QString>
#include <cstdint>
#include <memory>

class QObject;

class TTranslation {
public:
    // Lists the language files of the folder; true when at least one was listed.
    bool LoadLanguageList(const QString& folder);
    int LanguageCount() const { return languageCount_; }

    // Activates the listed language with the base id, or the one at the list index.
    bool SwitchToLanguage(std::int32_t baseId);
    bool SwitchToLanguageIndex(int index);
    // The base id of the active language; 0 while none is active.
    std::int32_t ActiveBaseId() const { return activeBaseId_; }

    // Translates the texts of a component and of everything it owns.
    void TranslateComponent(QObject* component);

    // The user's language choice, kept as "LanguageBaseID" under RegistryKeyPath.
    std::int32_t ReadLanguageBaseId();
    bool WriteLanguageBaseId(std::int32_t baseId);
    // Removes this version's key (for the LANGREMOVE switch).
    bool RemoveLanguageKey();

    // Report every text missing from the active language (TRANSLTEST switch).
    bool TestMode = false;

private:
    void reportRegistryError();

    int languageCount_ = 0;
    std::int32_t activeBaseId_ = 0;
};

extern std::unique_ptr<TTranslation> Translation;

void LangInitialize();
void LangFinalize();
