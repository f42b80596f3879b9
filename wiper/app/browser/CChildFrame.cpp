#include "wiper/app/browser/CChildFrame.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiArea>
#include <QMetaObject>
#include <QPixmap>

#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/frame/CMainFrame.h"

CChildFrame::CChildFrame(QWidget* parent, CMainFrame* frame)
    : QMdiSubWindow(parent), m_pFrame(frame) {
    // No minimise, maximise or restore buttons: the window stays maximised.
    setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    // The program has no document icon: a blank one, not the toolkit's logo.
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    setWindowIcon(QIcon(blank));
    m_pDoc = new CDorvaneDoc(this);
    m_pView = new CDorvaneView(this);
    setWidget(m_pView);
    // An empty path (a virtual folder such as My Computer) leaves the listing the tree gave.
    connect(m_pDoc, &CDorvaneDoc::pathChanged, m_pView, [this] { m_pView->OnUpdate(); });
    if (m_pFrame != nullptr) {
        // The view's context menu sends its command through the frame like any other; the
        // frame's command states follow a wipe's start and end at once.
        connect(m_pView, &CDorvaneView::commandChosen, m_pFrame,
                [frame = m_pFrame](int id) { frame->OnCommand(id); });
        connect(m_pView, &CDorvaneView::wipeCommandsEnabled, m_pFrame,
                [frame = m_pFrame](bool) { frame->OnIdleUpdate(); });
    }
}

void CChildFrame::RefreshView() {
    if (m_pView != nullptr)
        m_pView->OnRefresh();
}

bool CChildFrame::ShowTreeFolder(const ShellItemData* item) {
    if (m_pView == nullptr)
        return false;
    m_pView->ListFolder(m_pDoc->GetPath());
    return m_pView->ListShellFolder(item);
}

void CChildFrame::ActivateFrame() {
    showMaximized();
    if (mdiArea() != nullptr)
        mdiArea()->setActiveSubWindow(this);
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (m_pFrame != nullptr && !m_pFrame->CanCloseChild(this)) {
        event->ignore();
        return;
    }
    QMdiSubWindow::closeEvent(event);
}

void CChildFrame::changeEvent(QEvent* event) {
    QMdiSubWindow::changeEvent(event);
    // The browser window in front is always maximised inside the main frame (the area restores
    // the one it leaves when another comes to the front).
    if (event->type() != QEvent::WindowStateChange || isMaximized())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isVisible() && !isMaximized() && mdiArea() != nullptr &&
                mdiArea()->currentSubWindow() == this)
                showMaximized();
        },
        Qt::QueuedConnection);
}
