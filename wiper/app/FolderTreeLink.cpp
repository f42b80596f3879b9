#include "wiper/app/FolderTreeLink.h"

// The pane answers what its interface offers: the selected path, the child and parent moves.
// A selected node is assumed while the pane exists; the top-level node is the one without a
// parent.

bool FolderTreeLink::HasSelection() const {
    return m_tree != nullptr;
}

bool FolderTreeLink::SelectionIsTopLevel() const {
    return m_tree != nullptr && !m_tree->CanGoUp();
}

const ShellItemData* FolderTreeLink::SelectedItemData() const {
    if (m_tree == nullptr)
        return nullptr;
    m_selected = ShellItemData{m_tree->GetSelectedPath()};
    return &m_selected;
}

bool FolderTreeLink::SelectChild(const QString& name, const QString& folder) {
    return m_tree != nullptr && m_tree->SelectChild(name, folder);
}

bool FolderTreeLink::SelectChildByText(const QString& /*name*/) {
    return false;
}

bool FolderTreeLink::GoUp() {
    return m_tree != nullptr && m_tree->GoUp();
}

bool FolderTreeLink::CanGoUp() const {
    return m_tree != nullptr && m_tree->CanGoUp();
}

void FolderTreeLink::RefreshTopLevelChildren() {}

void FolderTreeLink::RefreshSelected() {}

void FolderTreeLink::FocusTree() {
    if (m_tree != nullptr)
        m_tree->setFocus(Qt::OtherFocusReason);
}
