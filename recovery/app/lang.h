#pragma once
// Translation of the user interface: the languages of the program folder, the active language,
// the translation of the forms' texts and the stored choice of the user.
//
// TranslateComponent walks an object and everything it owns (its children, in order) and
// translates, by kind: the tool tip of every widget; the text of every menu action (not
// separators, not "-"); the title of a menu; the text and font of labels and push or tool
// buttons; the title and font of a window; the font of a tree. Check boxes, radio buttons,
// group boxes and other controls keep their text; a status bar and everything in it is left
// alone. An object whose property "translate" is set
// to false keeps its texts and font (its children are still walked): for controls that show
// data (paths, numbers, names) rather than source texts.

#include "recovery/engine/Translation.h"

#include <QString>
#include <cstdint>
#include <memory>

class QFont;
class QObject;
class QWidget;

class TTranslation : public TTranslationBase {
public:
    // Translates the texts of a component and of everything it owns.
    void TranslateComponent(QObject* component);

    using TTranslationBase::MapFont;
    // The font adapted to the active language (replacement name, size, bold).
    QFont MapFont(const QFont& font) const;

    // Shows a window's title with its product placeholders expanded while it lives (before
    // any language is active), and gives the window its source title back at its end, for the
    // translation to read.
    class ProductTitleScope {
    public:
        ProductTitleScope(const TTranslation& translation, QWidget& window);
        ~ProductTitleScope();
        ProductTitleScope(const ProductTitleScope&) = delete;
        ProductTitleScope& operator=(const ProductTitleScope&) = delete;

    private:
        QWidget& window_;
        QString source_;
    };

    // The user's language choice, kept as "LanguageBaseID" under RegistryKeyPath.
    std::int32_t ReadLanguageBaseId();
    bool WriteLanguageBaseId(std::int32_t baseId);
    // Removes this version's key (for the LANGREMOVE switch).
    bool RemoveLanguageKey();

private:
    void translateOne(QObject* component);
    void mapWidgetFont(QWidget* widget) const;
    void reportRegistryError();
};

extern std::unique_ptr<TTranslation> Translation;

// Creates the translation object (with the program's version for "$version$") and makes it the
// one TranslateText uses; LangFinalize frees it.
void LangInitialize();
void LangFinalize();
