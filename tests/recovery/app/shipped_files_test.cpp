// The language files shipped beside the program: each one, run with TRANSLTEST, misses no text
// of the program, and the first wizard page speaks the language.
#include "recovery/app/lang.h"
#include "recovery/app/screen1.h"
#include "recovery/engine/TranslateText.h"

#include "support/LangRunSupport.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>

namespace {

const QString kShippedProgramFolder = QStringLiteral(TEMBRIX_BINARY_DIR "/bin");

// Every source text of the program, as the generator wrote them into the English file.
QStringList sourceTexts() {
    const TWideMemIniFile english(kShippedProgramFolder + "/English.lif");
    QStringList texts;
    for (const QString& name : english.ReadSection("content"))
        if (name.startsWith('s'))
            texts << english.ReadString("content", name, QString());
    return texts;
}

// The controls whose caption the translation of a form changes, by object name.
std::map<QString, QString> translatableCaptions(QWidget& form) {
    std::map<QString, QString> captions{{"(window title)", form.windowTitle()}};
    for (QWidget* w : form.findChildren<QWidget*>()) {
        const QVariant keep = w->property("translate");
        if (keep.isValid() && !keep.toBool())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty())
            captions[w->objectName()] = label->text();
        auto* button = qobject_cast<QAbstractButton*>(w);
        if (button && !qobject_cast<QCheckBox*>(w) && !qobject_cast<QRadioButton*>(w) &&
            !button->text().isEmpty())
            captions[w->objectName()] = button->text();
    }
    return captions;
}

struct ShippedFile {
    const char* file;
    int baseId;
    friend void PrintTo(const ShippedFile& s, std::ostream* os) { *os << s.file; }
};

class ShippedLanguage : public LanguageRun, public ::testing::WithParamInterface<ShippedFile> {};

TEST_P(ShippedLanguage, MissesNoTextOfTheProgram) {
    ASSERT_TRUE(QFileInfo::exists(kShippedProgramFolder + "/" + GetParam().file));
    const QStringList texts = sourceTexts();
    ASSERT_GT(texts.size(), 20);
    ASSERT_TRUE(registry.writeInteger(kKey, "LanguageBaseID", GetParam().baseId));

    DialogAnswer noDialog([](TLanguageDialog* d) { d->reject(); });
    bool checked = false;
    TRunHooks hooks;
    hooks.beforeMessageLoop = [&] {
        checked = true;
        EXPECT_EQ(noDialog.shown, 0);
        ASSERT_EQ(Translation->ActiveBaseId(), GetParam().baseId);
        // The texts shown later, while the program works.
        for (const QString& text : texts)
            TranslateText(text);
    };
    EXPECT_EQ(run({"TRANSLTEST", "NODEBUG"}, hooks, kShippedProgramFolder), 0);
    EXPECT_TRUE(checked);
    QStringList missing = promptsWithCaption("Translation ERROR!");
    missing.removeDuplicates();
    // English misses a text when the generator did not see it in the sources (pass such a text
    // through SourceText() where it is written); another language when nobody translated it yet
    // (add its s/d lines to the file and raise appendstringid).
    EXPECT_TRUE(missing.isEmpty()) << GetParam().file << " misses " << missing.size() << " texts:\n"
                                   << missing.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage,
                         ::testing::Values(ShippedFile{"English.lif", 1033},
                                           ShippedFile{"German.lif", 1031}),
                         [](const auto& p) { return std::to_string(p.param.baseId); });

TEST_F(LanguageRun, TheGermanFileCountsAllItsTexts) {
    const TWideMemIniFile german(kShippedProgramFolder + "/German.lif");
    int sources = 0;
    for (const QString& name : german.ReadSection("content"))
        sources += name.startsWith('s') ? 1 : 0;
    EXPECT_EQ(german.ReadInteger("languageinfo", "appendstringid", 0), sources);
}

TEST_F(LanguageRun, TheFirstPageSpeaksGerman) {
    ASSERT_TRUE(registry.writeInteger(kKey, "LanguageBaseID", 1031));
    DialogAnswer noDialog([](TLanguageDialog* d) { d->reject(); });
    bool checked = false;
    TRunHooks hooks;
    hooks.beforeMessageLoop = [&] {
        checked = true;
        ASSERT_EQ(Translation->ActiveBaseId(), 1031);
        TFormScreen1 english;  // the page as written, before any translation
        const std::map<QString, QString> sources = translatableCaptions(english);
        const std::map<QString, QString> shown = translatableCaptions(*FormScreen1);
        ASSERT_EQ(shown.size(), sources.size());
        int changed = 0;
        Translation->TestMode = true;
        for (const auto& [name, source] : sources) {
            const QString expected = TranslateText(source);
            EXPECT_EQ(shown.at(name), expected) << name.toStdString();
            changed += expected != TrimBlanks(source) ? 1 : 0;
        }
        EXPECT_GE(changed, static_cast<int>(sources.size()) / 2);
        FormScreen1->resize(FormScreen1->sizeHint().expandedTo(QSize(640, 360)));
        EXPECT_TRUE(FormScreen1->grab().save(TEMBRIX_SOURCE_DIR "/docs/screen1-de.png"));
    };
    EXPECT_EQ(run({"NODEBUG"}, hooks, kShippedProgramFolder), 0);
    EXPECT_TRUE(checked);
    EXPECT_TRUE(promptsWithCaption("Translation ERROR!").isEmpty())
        << promptsWithCaption("Translation ERROR!").join('\n').toStdString();
}

}  // namespace
