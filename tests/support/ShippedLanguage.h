#pragma once
// A shipped language file of the build made active for every text the program shows through
// TranslateText, with each missing text reported as the TRANSLTEST switch does: a prompt
// captioned "Translation ERROR!".

#include "recovery/engine/Translation.h"

#include <QString>
#include <cstdint>

class ShippedLanguageInForce {
public:
    explicit ShippedLanguageInForce(std::int32_t baseId) : previous_(TranslationInForce()) {
        translation_.LoadLanguageList(QStringLiteral(TEMBRIX_BINARY_DIR "/bin"));
        active_ = translation_.SwitchToLanguage(baseId);
        translation_.TestMode = true;
        SetTranslationInForce(&translation_);
    }
    ~ShippedLanguageInForce() { SetTranslationInForce(previous_); }
    ShippedLanguageInForce(const ShippedLanguageInForce&) = delete;
    ShippedLanguageInForce& operator=(const ShippedLanguageInForce&) = delete;

    bool active() const { return active_; }
    // A source text in the language, without a report when it is missing.
    QString translated(const QString& source) {
        translation_.TestMode = false;
        QString text = translation_.Translate(source);
        translation_.TestMode = true;
        return text;
    }

    static inline const QString kMissingCaption = QStringLiteral("Translation ERROR!");

private:
    const TTranslationBase* previous_;
    TTranslationBase translation_;
    bool active_ = false;
};
