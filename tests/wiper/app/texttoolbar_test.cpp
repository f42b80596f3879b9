/*
 * Checks that CTextToolBar builds captioned, command-reporting buttons from toolbar and image
 * resources. A button's caption is the part of its string after the first newline, trimmed, or the
 * whole string when it has no newline; buttons with an empty caption are dropped, and so is one
 * captioned "Blank" at index 3. changedResources copies the built-in resource set and overrides
 * strings and toolbars by id, and each ScopedResourceHandle makes that copy the one the toolbar
 * loads from for its scope.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QSignalSpy>
#include <QToolButton>

#include "wiper/app/frame/CTextToolBar.h"
#include "wiper/resources/ResourceSetModule.h"

namespace {

constexpr int kMainToolbar = 128;
constexpr int kHelpToolbar = 184;
constexpr int kMainImages = 175;
constexpr int kHelpImages = 185;

QStringList captions(const CTextToolBar& bar) {
    QStringList texts;
    for (const QAction* action : bar.actions())
        texts << action->text();
    return texts;
}

// The program's own resources with other texts for some ids and toolbars of its own.
skarvel::ResourceSetModule changedResources(const std::map<int, QString>& strings,
                                            const std::vector<skarvel::ToolbarResource>& bars) {
    skarvel::ResourceSet set = skarvel::builtinResources().resources();
    for (const auto& [id, text] : strings)
        set.strings[id] = text;
    for (const auto& bar : bars)
        set.toolbars[bar.id] = bar;
    return skarvel::ResourceSetModule(set);
}

TEST(TextToolBar, MainToolbarKeepsItsFiveCaptionedButtons) {
    CTextToolBar bar;
    // The first id names the button layout and the second names the images.
    ASSERT_TRUE(bar.LoadToolBar(kMainToolbar, kMainImages));
    EXPECT_EQ(captions(bar),
              (QStringList{"Refresh", "Delete", "Wipe", "View Options", "Up One Level"}));
    // All buttons are compared with the size of the first one.
    const QSize size = bar.widgetForAction(bar.actions().first())->size();
    for (QAction* action : bar.actions()) {
        SCOPED_TRACE(action->text().toStdString());
        EXPECT_EQ(bar.widgetForAction(action)->size(), size) << "one size for all buttons";
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            const QImage image = action->icon().pixmap(QSize(48, 48), mode).toImage();
            ASSERT_FALSE(image.isNull());
            // The top-left pixel stays transparent in both the normal and the disabled icon.
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "white is transparent";
        }
    }
    EXPECT_EQ(bar.iconSize(), QSize(48, 48));
}

TEST(TextToolBar, ButtonsReportTheirCommand) {
    CTextToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(kMainToolbar, kMainImages));
    QSignalSpy spy(&bar, &CTextToolBar::commandTriggered);
    auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(bar.commandAction(32792)));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 32792);
    // 57664 belongs to the help toolbar only, so the main toolbar has no action for it.
    EXPECT_EQ(bar.commandAction(57664), nullptr);
}

// With the program's own strings About and Exit have a one-blank text, Help has none and the
// fourth button is "Blank": the help toolbar loses every button. A language library that names
// them keeps those three.
TEST(TextToolBar, ButtonsWithoutCaptionAndBlankAreRemoved) {
    {
        CTextToolBar bar;
        ASSERT_TRUE(bar.LoadToolBar(kHelpToolbar, kHelpImages));
        // With the built-in strings every button of the help toolbar has a blank caption or is
        // "Blank" at index 3, so none is left.
        EXPECT_TRUE(bar.actions().isEmpty());
    }
    const auto module = changedResources(
        {{57664, "About Tembrix Skarvel\n About"}, {57670, "\nHelp"}, {57665, "Quit\nExit\n"}}, {});
    skarvel::ScopedResourceHandle handle(module);
    CTextToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(kHelpToolbar, kHelpImages));
    EXPECT_EQ(captions(bar), (QStringList{"About", "Help", "Exit"}));
}

// "Blank" goes only at index 3 (any case); elsewhere it is a caption like any other.
TEST(TextToolBar, BlankIsRemovedOnlyAtIndexThree) {
    const auto module =
        changedResources({{32781, "BLANK"}, {32783, "\n  "}},
                         {{kMainToolbar, 48, 48, {32781, 32773, 32792, 61608, 32783, 61608}}});
    skarvel::ScopedResourceHandle handle(module);
    CTextToolBar bar;
    ASSERT_TRUE(bar.LoadToolBar(kMainToolbar, kMainImages));
    EXPECT_EQ(captions(bar), (QStringList{"BLANK", "Delete", "Wipe", "Blank"}));
}

TEST(TextToolBar, MissingResourcesFailTheLoad) {
    CTextToolBar bar;
    // An unknown id for either the layout or the images makes the load return false.
    EXPECT_FALSE(bar.LoadToolBar(4242, kMainImages));
    EXPECT_FALSE(bar.LoadToolBar(kMainToolbar, 4242));
}

}  // namespace
