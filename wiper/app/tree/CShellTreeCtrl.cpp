#include "wiper/app/tree/CShellTreeCtrl.h"

#include "wiper/app/browser/VolumeNames.h"
#include "wiper/app/browser/WaitCursor.h"
#include "wiper/app/tree/ShellFolderReader.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

#include <QApplication>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QStyle>

#include <algorithm>
#include <map>
#include <numeric>
#include <utility>

namespace {

constexpr int kShellItemType = QTreeWidgetItem::UserType + 1;

// A node with its record and whether its children were read (it was expanded once).
class ShellTreeItem : public QTreeWidgetItem {
public:
    explicit ShellTreeItem(ShellItemData record)
        : QTreeWidgetItem(kShellItemType), data(std::move(record)) {}
    ShellItemData data;
    bool filled = false;
};

ShellTreeItem* shellItem(QTreeWidgetItem* item) {
    return item != nullptr && item->type() == kShellItemType ? static_cast<ShellTreeItem*>(item)
                                                             : nullptr;
}

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Children of one folder match by what they are and their name; a volume by its device and
// mount point, so that another medium mounted at the same place is a new node, while a volume
// that only got a new label (a format) keeps its node under the new name.
QString nodeKey(const ShellItemData& d) {
    return QString::number(static_cast<int>(d.kind)) + '/' + QString::number(d.volumeDevice) + '/' +
           (d.kind == ShellItemData::Kind::Volume ? d.path : d.name);
}

// Marks the tree's own change of the selection while it lives.
class ApplyingScope {
public:
    explicit ApplyingScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~ApplyingScope() { flag_ = false; }
    ApplyingScope(const ApplyingScope&) = delete;
    ApplyingScope& operator=(const ApplyingScope&) = delete;

private:
    bool& flag_;
};

// Screen updates of the tree off while nodes change.
class UpdatesOff {
public:
    explicit UpdatesOff(QWidget* widget) : widget_(widget), was_(widget->updatesEnabled()) {
        widget_->setUpdatesEnabled(false);
    }
    ~UpdatesOff() { widget_->setUpdatesEnabled(was_); }
    UpdatesOff(const UpdatesOff&) = delete;
    UpdatesOff& operator=(const UpdatesOff&) = delete;

private:
    QWidget* widget_;
    bool was_;
};

}  // namespace

CShellTreeCtrl::CShellTreeCtrl(QWidget* parent, VolumeSource volumes)
    : QTreeWidget(parent),
      m_listing(std::move(volumes),
                [this](const platform::RemovableVolumes& listed) { ApplyVolumes(listed); }) {
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeWidget::itemExpanded, this, &CShellTreeCtrl::OnItemExpanding);
    // A selection the user makes ends the wait for a volume that went away.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] {
        if (!m_bApplying)
            m_strLostPlace.clear();
    });
}

const ShellItemData* CShellTreeCtrl::GetItemData(const QTreeWidgetItem* item) {
    const auto* node = shellItem(const_cast<QTreeWidgetItem*>(item));
    return node != nullptr ? &node->data : nullptr;
}

bool CShellTreeCtrl::CompareNodes(const ShellItemData& a, const ShellItemData& b) {
    const int folded = QString::compare(a.name, b.name, Qt::CaseInsensitive);
    if (folded != 0)
        return folded < 0;
    const int exact = QString::compare(a.name, b.name, Qt::CaseSensitive);
    if (exact != 0)
        return exact < 0;
    return a.volumeDevice < b.volumeDevice;
}

void CShellTreeCtrl::Initialize() {
    setRootIsDecorated(false);
    clear();
    m_pFirstAncestor = nullptr;

    ShellItemData computer;
    computer.kind = ShellItemData::Kind::Virtual;
    computer.name = skarvel::LoadResString(skarvel::res::IDS_MY_COMPUTER);
    m_pFirstAncestor = InsertNode(nullptr, std::move(computer), true);
    expandItem(m_pFirstAncestor);  // fills it through OnItemExpanding
    if (m_pFirstAncestor->childCount() > 0)
        setCurrentItem(m_pFirstAncestor->child(0));
    else
        setCurrentItem(nullptr);
    ListVolumes();
}

void CShellTreeCtrl::ListVolumes(std::function<void()> then) {
    m_listing.Request(std::move(then));
}

void CShellTreeCtrl::ApplyVolumes(const platform::RemovableVolumes& volumes) {
    m_volumes = volumes;
    m_bListed = true;
    if (m_pFirstAncestor == nullptr)
        return;
    // Where the selection is, by the keys of the nodes from the volume down to it.
    QTreeWidgetItem* before = currentItem();
    std::vector<QString> trail;
    QString volumeRoot;
    for (QTreeWidgetItem* up = before; up != nullptr && up != m_pFirstAncestor; up = up->parent())
        if (const ShellItemData* d = GetItemData(up)) {
            trail.insert(trail.begin(), nodeKey(*d));
            volumeRoot = d->volumeRoot;
        }
    m_bSelectionGone = false;
    {
        // The toolkit moves the current node off a deleted one on its own, to any neighbour;
        // that move is not shown: the node that takes its place is chosen below.
        const QSignalBlocker quiet(this);
        const UpdatesOff off(this);
        SyncChildren(m_pFirstAncestor);
    }
    QTreeWidgetItem* target = nullptr;
    if (before == nullptr) {
        target = m_pFirstAncestor->childCount() > 0 ? m_pFirstAncestor->child(0) : nullptr;
    } else if (m_bSelectionGone) {
        target = SurvivorOf(trail, volumeRoot);
        // A volume that went away (unmounted for a moment, say, while a wipe locks it) is
        // selected again when it comes back, unless the user has chosen something else
        // meanwhile.
        if (target == m_pFirstAncestor)
            m_strLostPlace = volumeRoot;
    } else if (before == m_pFirstAncestor && !m_strLostPlace.isEmpty()) {
        target = SurvivorOf({}, m_strLostPlace);
        if (target == m_pFirstAncestor)
            target = nullptr;
    }
    if (target != nullptr && target != m_pFirstAncestor)
        m_strLostPlace.clear();
    if (target != nullptr) {
        const ApplyingScope applying(m_bApplying);
        {
            const QSignalBlocker quiet(this);
            setCurrentItem(nullptr);
        }
        scrollToItem(target);
        setCurrentItem(target);
    }
    Q_EMIT volumesListed();
}

QTreeWidgetItem* CShellTreeCtrl::SurvivorOf(const std::vector<QString>& trail,
                                            const QString& volumeRoot) const {
    QTreeWidgetItem* node = m_pFirstAncestor;
    for (const QString& key : trail) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < node->childCount() && next == nullptr; ++i)
            if (const ShellItemData* d = GetItemData(node->child(i)); d && nodeKey(*d) == key)
                next = node->child(i);
        if (next == nullptr)
            break;
        node = next;
    }
    if (node != m_pFirstAncestor || volumeRoot.isEmpty())
        return node;
    // The volume went: another medium mounted at the same place stands for it.
    for (int i = 0; i < node->childCount(); ++i)
        if (const ShellItemData* d = GetItemData(node->child(i));
            d && d->kind == ShellItemData::Kind::Volume && d->path == volumeRoot)
            return node->child(i);
    return m_pFirstAncestor;
}

void CShellTreeCtrl::OnItemExpanding(QTreeWidgetItem* item) {
    ShellTreeItem* node = shellItem(item);
    if (node == nullptr || node->filled)
        return;
    const UpdatesOff off(this);
    FillChildren(node);
}

bool CShellTreeCtrl::ReadChildren(const QTreeWidgetItem* item, std::vector<ShellItemData>& children,
                                  std::vector<bool>& hasChildren) const {
    const ShellItemData* parent = GetItemData(item);
    if (parent == nullptr)
        return false;
    std::vector<ShellItemData> found;
    std::vector<bool> more;
    bool ok = true;
    switch (parent->kind) {
        case ShellItemData::Kind::Virtual: {
            for (const platform::RemovableVolume& volume : m_volumes.volumes()) {
                ShellItemData d;
                d.kind = ShellItemData::Kind::Volume;
                d.path = QString::fromStdString(volume.mountPoint);
                d.name = VolumeDisplayName(volume);
                d.volumeRoot = d.path;
                d.volumeDevice = folderDevice(d.path);
                if (d.volumeDevice == 0)
                    continue;  // the mount point is not a folder (any more)
                found.push_back(std::move(d));
                more.push_back(true);
            }
            break;
        }
        case ShellItemData::Kind::Volume:
        case ShellItemData::Kind::Folder: {
            const ShellFolderListing listing = readShellFolder(parent->path, parent->volumeDevice);
            ok = listing.ok;
            for (const ShellFolderChild& child : listing.children) {
                ShellItemData d;
                d.kind = child.link ? ShellItemData::Kind::Link : ShellItemData::Kind::Folder;
                d.name = child.name;
                d.parentPath = parent->path;
                d.path = joinPath(parent->path, child.name);
                if (child.link) {
                    d.linkPath = d.path;
                    d.path = parent->path;
                }
                d.volumeRoot = parent->volumeRoot;
                d.volumeDevice = parent->volumeDevice;
                found.push_back(std::move(d));
                more.push_back(child.hasSubfolders);
            }
            break;
        }
        case ShellItemData::Kind::Link:
            break;
    }
    std::vector<std::size_t> order(found.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return CompareNodes(found[a], found[b]); });
    for (std::size_t i : order) {
        children.push_back(std::move(found[i]));
        hasChildren.push_back(more[i]);
    }
    return ok;
}

QTreeWidgetItem* CShellTreeCtrl::InsertNode(QTreeWidgetItem* parent, ShellItemData record,
                                            bool hasChildren) {
    QStyle::StandardPixmap icon = QStyle::SP_DirClosedIcon;
    switch (record.kind) {
        case ShellItemData::Kind::Virtual:
            icon = QStyle::SP_ComputerIcon;
            break;
        case ShellItemData::Kind::Volume:
            icon = QStyle::SP_DriveHDIcon;
            break;
        case ShellItemData::Kind::Folder:
            break;
        case ShellItemData::Kind::Link:
            icon = QStyle::SP_DirLinkIcon;
            hasChildren = false;
            break;
    }
    auto* node = new ShellTreeItem(std::move(record));
    node->setText(0, node->data.name);
    QIcon shown = style()->standardIcon(icon);
    if (node->data.kind == ShellItemData::Kind::Folder)
        shown.addPixmap(style()->standardPixmap(QStyle::SP_DirOpenIcon), QIcon::Selected);
    node->setIcon(0, shown);
    node->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
    if (parent == nullptr) {
        addTopLevelItem(node);
        return node;
    }
    // Siblings stay sorted: the new node goes before the first that sorts after it.
    int at = 0;
    while (at < parent->childCount()) {
        const ShellItemData* sibling = GetItemData(parent->child(at));
        if (sibling != nullptr && CompareNodes(node->data, *sibling))
            break;
        ++at;
    }
    parent->insertChild(at, node);
    return node;
}

bool CShellTreeCtrl::FillChildren(QTreeWidgetItem* item) {
    ShellTreeItem* node = shellItem(item);
    if (node == nullptr)
        return false;
    const WaitCursor wait;
    std::vector<ShellItemData> children;
    std::vector<bool> hasChildren;
    const bool ok = ReadChildren(node, children, hasChildren);
    for (std::size_t i = 0; i < children.size(); ++i)
        InsertNode(node, std::move(children[i]), hasChildren[i]);
    node->filled = true;
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    return ok;
}

// A node below the top that was never expanded is left alone; one that was expanded once but is
// collapsed now loses its children, so that its next expansion reads them afresh. A top-level
// node or an expanded one is synchronised with the disk.
void CShellTreeCtrl::RefreshItem(QTreeWidgetItem* item) {
    ShellTreeItem* node = shellItem(item);
    if (node == nullptr)
        return;
    if (node->parent() != nullptr && !node->isExpanded()) {
        if (!node->filled)
            return;
        while (node->childCount() > 0)
            DeleteBranch(node->child(0));
        node->filled = false;
        node->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        return;
    }
    const UpdatesOff off(this);
    SyncChildren(node);
}

bool CShellTreeCtrl::SyncChildren(QTreeWidgetItem* item) {
    ShellTreeItem* node = shellItem(item);
    if (node == nullptr)
        return false;
    const WaitCursor wait;
    std::map<QString, QTreeWidgetItem*> existing;
    for (int i = 0; i < node->childCount(); ++i)
        if (const ShellItemData* d = GetItemData(node->child(i)))
            existing[nodeKey(*d)] = node->child(i);
    std::vector<ShellItemData> children;
    std::vector<bool> hasChildren;
    const bool ok = ReadChildren(node, children, hasChildren);
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto it = existing.find(nodeKey(children[i]));
        if (it != existing.end()) {
            QTreeWidgetItem* kept = it->second;
            existing.erase(it);
            if (ShellTreeItem* shown = shellItem(kept);
                shown != nullptr && shown->data.name != children[i].name) {
                shown->data.name = children[i].name;
                shown->setText(0, shown->data.name);
            }
            RefreshItem(kept);
        } else {
            InsertNode(node, std::move(children[i]), hasChildren[i]);
        }
    }
    node->filled = true;
    // Only a folder read to its end says which nodes are gone.
    if (ok)
        for (const auto& [key, gone] : existing)
            DeleteBranch(gone);
    return ok;
}

void CShellTreeCtrl::DeleteBranch(QTreeWidgetItem* item) {
    if (item == m_pFirstAncestor)
        m_pFirstAncestor = nullptr;
    for (QTreeWidgetItem* up = currentItem(); up != nullptr && !m_bSelectionGone; up = up->parent())
        m_bSelectionGone = up == item;
    delete item;  // its children go with it
}

QString CShellTreeCtrl::GetItemPath(const QTreeWidgetItem* item) const {
    const ShellItemData* d = GetItemData(item);
    if (d == nullptr || d->path.isEmpty() ||
        (d->kind != ShellItemData::Kind::Volume && d->kind != ShellItemData::Kind::Folder))
        return {};
    // A folder that is gone, or was replaced by a link or by another volume, has no path.
    return folderDevice(d->path) == d->volumeDevice ? d->path : QString();
}

bool CShellTreeCtrl::GetSelectedPath(QString& path) const {
    path = GetItemPath(currentItem());
    return !path.isEmpty();
}
