#include "wiper/app/dialogs/CSplashDlg.h"

#include "wiper/resources/SkarvelResourceIds.h"

namespace {

constexpr std::uint32_t kSplashBitmap = 162;
// The width and height of a dialog frame (the system's SM_CXDLGFRAME and SM_CYDLGFRAME).
constexpr int kDialogFrameWidth = 3;
constexpr int kDialogFrameHeight = 3;

}  // namespace

CSplashDlg::CSplashDlg() : CBitmapDialog(kSplashBitmap, skarvel::res::IDD_SPLASH, nullptr) {
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void CSplashDlg::OnInitDialog() {
    const QPoint topLeft = geometry().topLeft();
    setFixedSize(m_nWidth + kDialogFrameWidth, m_nHeight + kDialogFrameHeight);
    move(topLeft);
    update();
}
