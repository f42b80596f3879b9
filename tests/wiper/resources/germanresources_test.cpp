#include <gtest/gtest.h>

#include <QSet>
#include <algorithm>
#include <memory>

#include "platform/base/CheckedFormat.h"
#include "wiper/resources/LanguageLibrary.h"
#include "wiper/resources/ResourceSetModule.h"

namespace {

using namespace skarvel;

// The German library as the program loads it, against the program's own resources.
class GermanResources : public testing::Test {
protected:
    static void SetUpTestSuite() {
        QString error;
        library_ = LanguageLibrary::Load(QStringLiteral(SKARVEL_GERMAN_LIBRARY), &error);
        ASSERT_TRUE(library_) << qPrintable(error);
    }
    static void TearDownTestSuite() { library_.reset(); }

    static const ResourceSet& german() {
        return dynamic_cast<const ResourceSetModule&>(library_->module()).resources();
    }
    static const ResourceSet& english() { return builtinResources().resources(); }

    template <typename Map>
    static QList<int> ids(const Map& map) {
        QList<int> out;
        for (const auto& entry : map)
            out << entry.first;
        return out;
    }

    static std::unique_ptr<LanguageLibrary> library_;
};

std::unique_ptr<LanguageLibrary> GermanResources::library_;

TEST_F(GermanResources, CarryEveryIdOfTheProgram) {
    ASSERT_TRUE(library_);
    EXPECT_EQ(ids(german().strings), ids(english().strings));
    EXPECT_EQ(ids(german().dialogs), ids(english().dialogs));
    EXPECT_EQ(ids(german().menus), ids(english().menus));
    EXPECT_EQ(ids(german().toolbars), ids(english().toolbars));
    EXPECT_EQ(ids(german().accelerators), ids(english().accelerators));
    // Toolbars and keys bind the same commands: only texts are translated.
    EXPECT_EQ(german().toolbars, english().toolbars);
    EXPECT_EQ(german().accelerators, english().accelerators);
}

// Every string takes the arguments the English one takes, in the same order, so that
// FormatResString uses the German text and never falls back to English.
TEST_F(GermanResources, KeepTheConversionsOfEveryString) {
    ASSERT_TRUE(library_);
    for (const auto& [id, text] : english().strings) {
        const auto englishKinds = platform::formatConversions(text);
        const auto germanKinds = platform::formatConversions(german().strings.at(id));
        ASSERT_TRUE(englishKinds) << id;
        ASSERT_TRUE(germanKinds) << id << " " << qPrintable(german().strings.at(id));
        EXPECT_EQ(*germanKinds, *englishKinds) << id << " " << qPrintable(german().strings.at(id));
    }
}

TEST_F(GermanResources, GiveEveryDialogTheSameControlsTranslated) {
    ASSERT_TRUE(library_);
    for (const auto& [id, en] : english().dialogs) {
        const DialogTemplate& de = german().dialogs.at(id);
        EXPECT_EQ(de.width, en.width) << id;
        EXPECT_EQ(de.height, en.height) << id;
        EXPECT_EQ(de.title.isEmpty(), en.title.isEmpty()) << id;
        ASSERT_EQ(de.controls.size(), en.controls.size()) << id;
        for (std::size_t i = 0; i < en.controls.size(); ++i) {
            DialogControl same = de.controls[i];
            same.text = en.controls[i].text;
            EXPECT_EQ(same, en.controls[i]) << id << " control " << i;
            EXPECT_EQ(de.controls[i].text.isEmpty(), en.controls[i].text.isEmpty())
                << id << " control " << i;
        }
    }
}

// Every command of an English menu is in the German menu of the same id with a text, the key
// named after a tab is the same, and the main menu also reaches the commands the English menus
// leave out.
TEST_F(GermanResources, MenusReachEveryCommandAndTheOnesEnglishLeavesOut) {
    ASSERT_TRUE(library_);
    auto items = [](const MenuResource& menu) {
        std::map<int, QString> out;
        for (const MenuEntry& e : menu.entries)
            if (e.kind == MenuEntry::Kind::Item)
                out[e.command] = e.text;
        return out;
    };
    auto keyOf = [](const QString& text) { return text.section(QLatin1Char('\t'), 1); };
    for (const auto& [id, menu] : english().menus) {
        const auto en = items(menu);
        const auto de = items(german().menus.at(id));
        for (const auto& [command, text] : en) {
            ASSERT_TRUE(de.contains(command)) << id << " " << command;
            EXPECT_EQ(keyOf(de.at(command)), keyOf(text)) << id << " " << command;
        }
        for (const MenuEntry& e : german().menus.at(id).entries)
            EXPECT_TRUE(e.kind == MenuEntry::Kind::Separator || !e.text.trimmed().isEmpty()) << id;
    }
    const auto main = items(german().menus.at(129));
    for (int command : {32776, 32777, 32784, 32785, 32786, 32787, 32788, 32790})
        EXPECT_TRUE(main.contains(command)) << command;
    EXPECT_EQ(keyOf(main.at(32776)), "Ctrl+L");
    EXPECT_EQ(keyOf(main.at(32777)), "Ctrl+M");
}

// A text left as the English one is either a name, a number, a placeholder the program
// replaces, a marker the program compares, or a text that reads the same in German.
TEST_F(GermanResources, LeaveOnlyTextsThatReadTheSameInGermanUntranslated) {
    ASSERT_TRUE(library_);
    const QSet<QString> same = {"Tembrix Skarvel",
                                "Tembrix Skarvel 3.0",
                                "Tembrix Skarvel Version 3.0.5.0",
                                "NUM",
                                " ",
                                "Blank",
                                "Vorquelm %d",
                                "Name :%s",
                                "(Normal) ",
                                "(System) ",
                                "Name ",
                                "%s %s",
                                "OK",
                                "MB",
                                "KB",
                                "1\n2\n3\n4\n5\n6\n7\n8\n9",
                                "<NULL>",
                                "<Level>",
                                "<Time>",
                                "<Elapsed>",
                                "List1",
                                "// Sector Count",
                                "// Sector Read"};
    QStringList untranslated;
    auto check = [&](const QString& en, const QString& de) {
        if (!en.isEmpty() && en == de && !same.contains(en))
            untranslated << en;
    };
    for (const auto& [id, text] : english().strings)
        check(text, german().strings.at(id));
    for (const auto& [id, en] : english().dialogs) {
        check(en.title, german().dialogs.at(id).title);
        for (std::size_t i = 0; i < en.controls.size(); ++i)
            check(en.controls[i].text, german().dialogs.at(id).controls[i].text);
    }
    for (const auto& [id, en] : english().menus)
        for (const MenuEntry& e : en.entries)
            for (const MenuEntry& d : german().menus.at(id).entries)
                if (d.kind == e.kind && d.command == e.command && e.kind == MenuEntry::Kind::Item)
                    check(e.text, d.text);
    EXPECT_TRUE(untranslated.isEmpty()) << qPrintable(untranslated.join(" | "));
    // The fill files keep their name on disk in every language.
    EXPECT_EQ(german().strings.at(61502), english().strings.at(61502));
}

}  // namespace
