#pragma once
// The folder tree of the wiping program's browser: My Computer, the mounted removable volumes
// under it and their folders (hidden ones included; files never). A folder's children are read
// when it is first expanded; RefreshItem brings a node in line with the disk, keeping the nodes
// that still exist (and their expanded subtrees). Symbolic links to folders show as link nodes
// without children, whose record names the folder holding the link (GetItemPath gives none for
// them): the tree never lists or enters what a link points at, nor a folder of another device
// mounted inside a volume. Siblings are sorted by name, ignoring case first. GUI thread.
#include "platform/devices/RemovableVolumes.h"
#include "wiper/app/tree/ShellItemData.h"

#include <QTreeWidget>

#include <functional>

class CShellTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // The removable volumes of the moment; the machine's (or the device table's) by default.
    using VolumeSource = std::function<platform::RemovableVolumes()>;

    explicit CShellTreeCtrl(QWidget* parent = nullptr, VolumeSource volumes = {});

    // Where the volumes come from from now on (tests); Initialize reads them anew.
    void SetVolumeSource(VolumeSource volumes) { m_fnVolumes = std::move(volumes); }
    // The removable volumes of the moment, as My Computer lists them.
    platform::RemovableVolumes Volumes() const { return m_fnVolumes(); }

    // Empties the tree and fills it: My Computer with the volumes under it, expanded, and its
    // first volume selected (nothing is selected when there is none).
    void Initialize();
    // Brings a node's children in line with the disk (see the .cpp for the rules).
    void RefreshItem(QTreeWidgetItem* item);
    // The node's folder; empty for none, a virtual folder or a link.
    QString GetItemPath(const QTreeWidgetItem* item) const;
    // GetItemPath of the selected node into path; false when there is no selection or no path.
    bool GetSelectedPath(QString& path) const;
    // The node's record; nullptr for none.
    static const ShellItemData* GetItemData(const QTreeWidgetItem* item);
    // The My Computer node; nullptr before Initialize.
    QTreeWidgetItem* FirstAncestorNode() const { return m_pFirstAncestor; }

private:
    // Fills a node's children the first time it is expanded.
    void OnItemExpanding(QTreeWidgetItem* item);
    // Reads and inserts the children of a node that has none yet; false when its folder cannot
    // be read to the end (the children found so far stay).
    bool FillChildren(QTreeWidgetItem* item);
    // Adds the children that are new, refreshes the ones that stay, deletes the ones gone.
    bool SyncChildren(QTreeWidgetItem* item);
    // The records of the children a node has on the disk now, sorted; false when its folder
    // cannot be read to the end.
    bool ReadChildren(const QTreeWidgetItem* item, std::vector<ShellItemData>& children,
                      std::vector<bool>& hasChildren) const;
    QTreeWidgetItem* InsertNode(QTreeWidgetItem* parent, ShellItemData record, bool hasChildren);
    void DeleteBranch(QTreeWidgetItem* item);
    static bool CompareNodes(const ShellItemData& a, const ShellItemData& b);

    VolumeSource m_fnVolumes;
    QTreeWidgetItem* m_pFirstAncestor = nullptr;
};
