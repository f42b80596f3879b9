#pragma once
// What the browser view needs of the folder tree: the selected node, its place in the tree and
// the moves the view makes in it. The tree pane answers through FolderTreeLink; selecting a node
// there sets the document path of the active browser window, which relists the view.
// GUI thread.

#include <QString>

struct ShellItemData;

class BrowserTree {
public:
    virtual ~BrowserTree() = default;
    virtual bool HasSelection() const = 0;
    // The selected node has no parent (My Computer).
    virtual bool SelectionIsTopLevel() const = 0;
    // The item data of the selected node; null when there is none.
    virtual const ShellItemData* SelectedItemData() const = 0;
    // Selects the child of the selected node whose path is folder joined with name.
    virtual bool SelectChild(const QString& name, const QString& folder) = 0;
    // Expands the selected node and selects its first child whose text equals name (case
    // ignored); false when none does.
    virtual bool SelectChildByText(const QString& name) = 0;
    virtual bool GoUp() = 0;
    virtual bool CanGoUp() const = 0;
    // Brings the tree in line with the machine: the removable volumes are listed anew (the
    // answer arrives later), and with them each volume's folders; the selection then follows
    // (the selected node, or what stands for it when it went away).
    virtual void Refresh() = 0;
    // The volumes were listed once since the tree was built (its own first listing has arrived).
    virtual bool VolumesListed() const = 0;
    virtual void FocusTree() = 0;
};
