// Shows the splash picture on a bitmap dialog, the method dialog, the confirmation and the
// summary of a file wipe
// as a user meets them, and saves their images to the build folder (wiper-*.png) for a look by
// eye.

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "platform/desktop/IniProfile.h"
#include "tests/support/FreshConfigHome.h"
#include "wiper/app/dialogs/CBitmapDialog.h"
#include "wiper/app/wipe/CDeleteTypeDlg.h"
#include "wiper/app/wipe/CMethodConfirmDlg.h"
#include "wiper/app/wipe/CSpaceReportDlg.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/methods/CWipeMethod.h"
#include "wiper/engine/methods/SessionMethod.h"
#include "wiper/engine/methods/WipeMethodTable.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

constexpr int kSplashBitmap = 162;

// Four files and two folders, one of them with a long name, given to the confirmation and summary
// dialogs as the list of what is wiped.
const QStringList kPaths = {
    QStringLiteral("E:\\DCIM\\100ABCDE\\IMG_0001.JPG"),
    QStringLiteral("E:\\DCIM\\100ABCDE\\IMG_0002.JPG"),
    QStringLiteral("E:\\DCIM\\100ABCDE\\MVI_0003.MOV"),
    QStringLiteral("E:\\DCIM\\100ABCDE"),
    QStringLiteral("E:\\Private\\Letters to the bank about the house in the mountains, "
                   "second draft.doc"),
    QStringLiteral("E:\\Private"),
};

// The window is shown, exposed and given one round of pending events before the grab, so that
// layout and painting are done; the image goes into the build folder named by TEMBRIX_BINARY_DIR.
void saveShot(QWidget& window, const char* name) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    const QImage image = window.grab().toImage();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(image.save(QStringLiteral(TEMBRIX_BINARY_DIR "/") + QLatin1String(name)));
}

TEST(WiperScreenshots, SplashConfirmationAndSummary) {
    CBitmapDialog splash(kSplashBitmap, skarvel::res::IDD_SPLASH, nullptr);
    splash.setFixedSize(495 + 160, 325);  // wider than the picture: it repeats to the right
    // Parented to the dialog, the label is drawn over the repeated picture and is deleted together
    // with the dialog.
    auto* text = new QLabel(QStringLiteral("A static text over the picture"), &splash);
    text->setGeometry(20, 280, 300, 24);
    saveShot(splash, "wiper-bitmapdialog.png");

    const auto methods = CreateWipeMethods();
    CMethodConfirmDlg confirm;
    // The third method of the table, a wipe of 9 MiB, and the paths above.
    confirm.SetConfirmData(*methods[2], 9 * 1024 * 1024, &kPaths);
    saveShot(confirm, "wiper-confirm.png");

    // The free-space callback reports 7800 MiB whatever drive it is asked about, so the summary
    // does not depend on the machine.
    CSpaceReportDlg report(nullptr, [](const QString&) {
        return std::optional<std::uint64_t>(7800ull * 1024 * 1024);
    });
    report.SetReportData(QStringLiteral("E:"), methods[2]->GetName(), 3725, 9216, &kPaths);
    saveShot(report, "wiper-summary.png");
}

// The fixture provides a fresh configuration folder, config_, so that the profile written below
// starts empty.
class WiperMethodScreenshot : public testsupport::FreshConfigHome {};

TEST_F(WiperMethodScreenshot, MethodDialogWithRandomWrite) {
    platform::IniProfile profile(platform::skarvelProfileFile());
    // The time is written before the engine and the dialog are built from this profile.
    ASSERT_TRUE(profile.WriteProfileInt("Delete Time", "Time", 300));
    SessionMethod session{true, kRandomWriteMethod, 3};
    CWipeEngine engine(profile, session);
    // The probe path lies inside the fresh configuration folder, so nothing outside it is touched.
    CDeleteTypeDlg dialog(true, engine, session, profile, config_.path() + "/probe");
    saveShot(dialog, "wiper-method.png");
}

}  // namespace
