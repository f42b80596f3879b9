// The alert panels as the user sees them: the program's name in the title bar, the title in
// bold, the icon of the request's style (a result informs, a problem warns).

#include "mac/app/QtAlertPanel.h"
#include "mac/engine/Lang.h"
#include "support/MacAppFixture.h"

#include <QMessageBox>

namespace {

using AlertPanel = MacApp;

TEST_F(AlertPanel, TitleBarNamesTheProgramAndTheIconFollowsTheStyle) {
    const struct {
        AlertStyle style;
        QMessageBox::Icon icon;
    } cases[] = {
        {AlertStyle::Warning, QMessageBox::Warning},
        {AlertStyle::Informational, QMessageBox::Information},
    };
    for (const bool german : {false, true}) {
        if (german)
            useGerman();
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.style));
            const auto box = BuildAlertBox({"Scan Completed", "8 images", {"OK"}, c.style});
            EXPECT_EQ(box->windowTitle(), "Tembrix");
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->text(), "Scan Completed");
            EXPECT_EQ(box->informativeText(), "8 images");
        }
    }
    // A request without style is a warning.
    EXPECT_EQ(BuildAlertBox({"Error writing to media", "", {"OK"}})->icon(), QMessageBox::Warning);
}

}  // namespace
