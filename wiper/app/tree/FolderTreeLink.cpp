/*
 * Answers the browser view's questions about the folder-tree pane and passes its moves on, reading
 * the selection straight from the pane's tree control. The pane is held by a guarded pointer, so
 * once it is gone each query answers false or null and each command does nothing.
 */
#include "wiper/app/tree/FolderTreeLink.h"

#include <QTreeWidgetItem>

bool FolderTreeLink::HasSelection() const {
    return m_tree != nullptr && m_tree->m_wndTree.currentItem() != nullptr;
}

bool FolderTreeLink::SelectionIsTopLevel() const {
    return HasSelection() && m_tree->m_wndTree.currentItem()->parent() == nullptr;
}

const ShellItemData* FolderTreeLink::SelectedItemData() const {
    return HasSelection() ? CShellTreeCtrl::GetItemData(m_tree->m_wndTree.currentItem()) : nullptr;
}

bool FolderTreeLink::SelectChild(const QString& name, const QString& folder) {
    return m_tree != nullptr && m_tree->SelectChild(name, folder);
}

bool FolderTreeLink::SelectChildByText(const QString& name) {
    if (!HasSelection())
        return false;
    // Expanding comes first because the tree reads a folder's children only when it is first
    // expanded. The first child whose shown name matches without regard to case is scrolled to and
    // selected; on no match the node stays expanded.
    QTreeWidgetItem* selected = m_tree->m_wndTree.currentItem();
    selected->setExpanded(true);
    for (int i = 0; i < selected->childCount(); ++i) {
        QTreeWidgetItem* child = selected->child(i);
        if (child->text(0).compare(name, Qt::CaseInsensitive) == 0) {
            m_tree->m_wndTree.scrollToItem(child);
            m_tree->m_wndTree.setCurrentItem(child);
            return true;
        }
    }
    return false;
}

bool FolderTreeLink::GoUp() {
    return m_tree != nullptr && m_tree->GoUp();
}

bool FolderTreeLink::CanGoUp() const {
    return m_tree != nullptr && m_tree->CanGoUp();
}

void FolderTreeLink::Refresh() {
    if (CFolderTreeDlg* tree = m_tree.data())
        tree->m_wndTree.ListVolumes();
}

bool FolderTreeLink::VolumesListed() const {
    const CFolderTreeDlg* tree = m_tree.data();
    return tree != nullptr && tree->m_wndTree.Listed();
}

void FolderTreeLink::FocusTree() {
    if (m_tree != nullptr)
        m_tree->m_wndTree.setFocus(Qt::OtherFocusReason);
}
