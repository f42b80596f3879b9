#pragma once
// The folder tree of the wiping program's browser: My Computer, the mounted removable volumes
// under it and their folders (hidden ones included; files never). A folder's children are read
// when it is first expanded; RefreshItem brings a node in line with the disk, keeping the nodes
// that still exist (and their expanded subtrees). Symbolic links to folders show as link nodes
// without children, whose record names the folder holding the link (GetItemPath gives none for
// them): the tree never lists or enters what a link points at, nor a folder of another device
// mounted inside a volume. Siblings are sorted by name, ignoring case first.
//
// The volumes under My Computer come from the machine's listing, which runs on a thread of its
// own (VolumeListing): the tree shows what it has meanwhile and brings My Computer in line when
// the listing arrives. Then the selection is kept; when nothing was selected, the first volume
// is selected (as at start); when the selected node went away, the deepest node of its place
// that is still there is selected: another volume mounted at the same place (a card swapped or
// formatted) or else My Computer, never another volume; a volume mounted at that place again by
// a later listing is then selected again, unless the user has chosen another node meanwhile.
// GUI thread.
#include "platform/devices/RemovableVolumes.h"
#include "wiper/app/browser/VolumeListing.h"
#include "wiper/app/tree/ShellItemData.h"

#include <QTreeWidget>

#include <functional>

class CShellTreeCtrl : public QTreeWidget {
    Q_OBJECT
public:
    // The removable volumes of the moment; the machine's (or the device table's) by default.
    using VolumeSource = std::function<platform::RemovableVolumes()>;

    explicit CShellTreeCtrl(QWidget* parent = nullptr, VolumeSource volumes = {});

    // Where the volumes come from from now on (tests); the next listing reads them.
    void SetVolumeSource(VolumeSource volumes) { m_listing.SetSource(std::move(volumes)); }
    // The removable volumes of the last listing, as My Computer lists them.
    const platform::RemovableVolumes& Volumes() const { return m_volumes; }
    // A listing has arrived since the tree was built.
    bool Listed() const { return m_bListed; }
    // A listing runs or is due.
    bool ListingPending() const { return m_listing.Busy(); }

    // Empties the tree and fills it: My Computer, expanded, with the volumes listed so far (and
    // the first of them selected), and asks for the volumes anew.
    void Initialize();
    // Asks for the volumes anew; when they arrive My Computer is brought in line with them
    // (each volume shown with its folders with the disk) and then runs.
    void ListVolumes(std::function<void()> then = {});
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

Q_SIGNALS:
    // A listing of the volumes has been applied (after the selection changes it made).
    void volumesListed();

private:
    // A listing arrived: My Computer follows it, and the selection as the class comment says.
    void ApplyVolumes(const platform::RemovableVolumes& volumes);
    // The node now standing for what was selected before a listing: the deepest node of trail
    // still there, else a volume mounted at volumeRoot, else My Computer.
    QTreeWidgetItem* SurvivorOf(const std::vector<QString>& trail, const QString& volumeRoot) const;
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

    VolumeListing m_listing;
    platform::RemovableVolumes m_volumes;
    bool m_bListed = false;
    // The selected node, or a node above it, was deleted since this was cleared.
    bool m_bSelectionGone = false;
    // The mount point of a selected volume that went away, while My Computer stands for it.
    QString m_strLostPlace;
    // The tree itself changes the selection after a listing.
    bool m_bApplying = false;
    QTreeWidgetItem* m_pFirstAncestor = nullptr;
};
