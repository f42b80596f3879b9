/*
 * Checks the splash controller's life: no window before show, a visible 480 by 280 window after
 * it, and none after the first close, which logs a request and a closing line. Closes before show
 * or after the first close log nothing more. With the program folder pointed at an empty
 * directory, show logs a single missing-picture line and makes no window.
 */
#include "support/MacAppFixture.h"

#include "mac/app/SplashController.h"
#include "platform/base/ProgramPaths.h"

namespace {

using Splash = MacApp;

TEST_F(Splash, ShowsThePictureUntilTheFirstCloseLaterClosesDoNothing) {
    SplashController splash({1, 20});
    EXPECT_EQ(splash.window(), nullptr);
    splash.close();  // before show: nothing
    EXPECT_TRUE(log.isEmpty());
    splash.show();
    ASSERT_NE(splash.window(), nullptr);
    EXPECT_TRUE(splash.window()->isVisible());
    EXPECT_EQ(splash.window()->size(), QSize(480, 280));
    splash.close();
    EXPECT_EQ(splash.window(), nullptr);
    EXPECT_EQ(log, (QStringList{"splash close request", "splash closing"}));
    splash.close();
    EXPECT_EQ(log.size(), 2);
}

TEST_F(Splash, WithoutThePictureThereIsNoWindow) {
    QTemporaryDir elsewhere;
    // An empty folder holds no splash picture, so show has nothing to display.
    platform::setProgramFolder(elsewhere.path().toStdString());
    SplashController splash({1, 20});
    splash.show();
    EXPECT_EQ(splash.window(), nullptr);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("splash picture missing: "));
    splash.close();
    EXPECT_EQ(log.size(), 1);
}

}  // namespace
