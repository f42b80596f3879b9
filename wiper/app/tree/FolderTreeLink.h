/*
 * Lets the browser view query and drive the folder-tree pane without holding the pane itself; each
 * override is answered from the pane's tree control.
 */
#pragma once
// The browser view's link to the folder-tree pane of the main frame.
// GUI thread.

#include <QPointer>

#include "wiper/app/browser/BrowserTree.h"
#include "wiper/app/tree/CFolderTreeDlg.h"

class FolderTreeLink final : public BrowserTree {
public:
    explicit FolderTreeLink(CFolderTreeDlg* tree) : m_tree(tree) {}

    bool HasSelection() const override;
    bool SelectionIsTopLevel() const override;
    const ShellItemData* SelectedItemData() const override;
    bool SelectChild(const QString& name, const QString& folder) override;
    bool SelectChildByText(const QString& name) override;
    bool GoUp() override;
    bool CanGoUp() const override;
    void Refresh() override;
    bool VolumesListed() const override;
    void FocusTree() override;

private:
    // Guarded pointer that turns null when the pane is deleted; every method checks it before use,
    // and the link never owns or deletes the pane.
    QPointer<CFolderTreeDlg> m_tree;
};
