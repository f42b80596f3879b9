/*
 * Builds the folder-tree pane around a CShellTreeCtrl and turns its selection changes into the
 * browser's current folder. OnSelChanged runs on every change of the tree's current node and picks
 * between a file-system path, a link's holding folder and a virtual folder; ShowFolder and
 * ShowShellFolder pass the choice to the frame's Output panel and active browser window, then emit
 * the matching signal. SelectChild and GoUp only move the selection, leaving the showing to
 * OnSelChanged. With a null frame only the signals go out.
 */
#include "wiper/app/tree/CFolderTreeDlg.h"

#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/WaitCursor.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/resources/SkarvelResourceIds.h"

#include <QApplication>
#include <QKeyEvent>
#include <QVBoxLayout>

CFolderTreeDlg::CFolderTreeDlg(QWidget* parent, CMainFrame* frame,
                               CShellTreeCtrl::VolumeSource volumes)
    : QWidget(parent), m_wndTree(nullptr, std::move(volumes)), m_pFrame(frame) {
    setObjectName(QString::number(skarvel::res::IDD_FOLDER_TREE));
    m_wndTree.setObjectName(QString::number(skarvel::res::IDC_FOLDER_TREE));
    // The tree fills the whole pane, whatever its size.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&m_wndTree);
    // The filter sees the tree's key presses before the tree handles them.
    m_wndTree.installEventFilter(this);
    m_wndTree.Initialize();
    // Connected after Initialize, so the node Initialize selects does not yet set the browser's
    // folder.
    connect(&m_wndTree, &QTreeWidget::currentItemChanged, this, &CFolderTreeDlg::OnSelChanged);
    connect(&m_wndTree, &QTreeWidget::itemDoubleClicked, this, &CFolderTreeDlg::OnTreeDblClk);
    // My Computer shown in the browser follows each listing of the volumes.
    connect(&m_wndTree, &CShellTreeCtrl::volumesListed, this, [this] {
        // Only a virtual current node is shown again; a file-system folder keeps its listing.
        const ShellItemData* item = CShellTreeCtrl::GetItemData(m_wndTree.currentItem());
        if (item != nullptr && item->kind == ShellItemData::Kind::Virtual)
            ShowShellFolder(item);
    });
}

bool CFolderTreeDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &m_wndTree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Returning true keeps these keys from the tree and from any dialog handling around it.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
            return true;
        // Backspace goes up to the folder that holds the selected one, as Up One Level does.
        if (key == Qt::Key_Backspace) {
            GoUp();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString CFolderTreeDlg::GetSelectedPath() const {
    QString path;
    // Empty for no selection, a virtual folder, a link, or a folder that no longer exists.
    m_wndTree.GetSelectedPath(path);
    return path;
}

bool CFolderTreeDlg::HasActiveChild() const {
    return m_pFrame != nullptr && m_pFrame->MDIGetActive() != nullptr;
}

void CFolderTreeDlg::ShowFolder(const QString& path) {
    if (m_pFrame != nullptr) {
        // The Output panel is told first, then the active document, then the signal's receivers.
        if (COutputPanel* output = m_pFrame->GetOutputPanel())
            output->SetFolder(path);
        if (CChildFrame* child = m_pFrame->MDIGetActive())
            if (CDorvaneDoc* doc = child->GetActiveDocument())
                doc->SetPath(path);
    }
    Q_EMIT folderSelected(path);
}

void CFolderTreeDlg::ShowShellFolder(const ShellItemData* item) {
    if (CChildFrame* child = m_pFrame != nullptr ? m_pFrame->MDIGetActive() : nullptr) {
        child->ShowTreeFolder(item);
        if (CDorvaneDoc* doc = child->GetActiveDocument())
            doc->SetPath(QString());
    }
    Q_EMIT shellFolderSelected(item);
}

void CFolderTreeDlg::OnSelChanged() {
    // Keeps the wait cursor up while the folder is shown.
    const WaitCursor wait;
    const QString path = GetSelectedPath();
    // A file-system path wins; only when it is empty is the node's kind looked at.
    if (!path.isEmpty())
        return ShowFolder(path);
    const ShellItemData* item = CShellTreeCtrl::GetItemData(m_wndTree.currentItem());
    if (item == nullptr)
        return;
    // A link's record holds the folder that contains it as its path, so that folder is shown.
    if (item->kind == ShellItemData::Kind::Link) {
        // The link is shown in the folder that holds it; what it points at is never listed.
        if (!item->path.isEmpty())
            ShowFolder(item->path);
        return;
    }
    // A folder node whose folder has gone falls through every test and changes nothing.
    if (item->kind == ShellItemData::Kind::Virtual)
        ShowShellFolder(item);
}

void CFolderTreeDlg::OnTreeDblClk() {
    // With a browser window already open a double-click only expands or collapses the node.
    if (!HasActiveChild())
        Q_EMIT newWindowRequested();
}

bool CFolderTreeDlg::SelectChild(const QString& name, const QString& folder) {
    QTreeWidgetItem* selected = m_wndTree.currentItem();
    if (selected == nullptr)
        return false;
    // Example: "/media/card" and "DCIM" give "/media/card/DCIM"; "/" and "DCIM" give "/DCIM".
    const QString full = folder.endsWith('/') ? folder + name : folder + '/' + name;
    // Updates off while the node is expanded and a child selected, so the tree repaints once.
    m_wndTree.setUpdatesEnabled(false);
    m_wndTree.expandItem(selected);  // reads its children the first time
    bool found = false;
    for (int i = 0; i < selected->childCount() && !found; ++i) {
        QTreeWidgetItem* child = selected->child(i);
        if (m_wndTree.GetItemPath(child) == full) {
            m_wndTree.scrollToItem(child);
            // The selection change runs OnSelChanged, which shows the child's folder.
            m_wndTree.setCurrentItem(child);
            found = true;
        }
    }
    m_wndTree.setUpdatesEnabled(true);
    return found;
}

bool CFolderTreeDlg::GoUp() {
    const WaitCursor wait;
    QTreeWidgetItem* selected = m_wndTree.currentItem();
    QTreeWidgetItem* parent = selected != nullptr ? selected->parent() : nullptr;
    if (parent == nullptr)
        return false;
    // Example: from "/media/card/DCIM" the parent is the volume node, whose parent is My Computer,
    // so the result is true; from a volume the parent is My Computer, whose path is empty, so the
    // result needs an active browser window.
    const QString path = m_wndTree.GetItemPath(parent);
    m_wndTree.setCurrentItem(parent);  // the selection change shows it
    if (!path.isEmpty())
        return parent->parent() != nullptr;
    return CShellTreeCtrl::GetItemData(parent) != nullptr && HasActiveChild();
}

bool CFolderTreeDlg::CanGoUp() const {
    const QTreeWidgetItem* selected = m_wndTree.currentItem();
    // Only My Computer, the one top-level node, has no parent.
    return selected != nullptr && selected->parent() != nullptr;
}
