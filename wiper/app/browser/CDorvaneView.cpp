/*
 * Shows the rows of one browser window: the entries of a listed folder, or the removable volumes
 * of My Computer. A report view and an icon/list view share one model and one selection. A listing
 * fills m_items, SortBy orders it with BrowserItemOrder, and Populate rebuilds the model from it,
 * carrying the selection across by each row's path bytes. The folder tree, reached through
 * BrowserTree, decides what is listed and follows the view's double clicks, Enter and Backspace.
 * CollectSelection turns the selected rows into the paths a Delete request takes. The wipe-command
 * state and WipeSlot decide which commands and context menus are offered.
 */
#include "wiper/app/browser/CDorvaneView.h"

#include <QApplication>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>

#include "platform/base/PathText.h"
#include "platform/devices/RemovableVolumes.h"
#include "wiper/app/browser/BrowserTree.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/EntryMarks.h"
#include "wiper/app/browser/FolderListing.h"
#include "wiper/app/browser/VolumeListing.h"
#include "wiper/app/browser/VolumeNames.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/app/tree/FolderTreeLink.h"
#include "wiper/app/tree/ShellItemData.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// The string id of a column's header and its starting width in pixels.
struct ColumnSpec {
    int title;
    int width;
};
// Indexed by BrowserColumn, so the entries must stay in the order kColumnName, kColumnSize,
// kColumnType, kColumnModified.
constexpr ColumnSpec kColumns[kBrowserColumnCount] = {{res::IDS_COLUMN_NAME, 180},
                                                      {res::IDS_COLUMN_SIZE, 80},
                                                      {res::IDS_COLUMN_TYPE, 180},
                                                      {res::IDS_COLUMN_MODIFIED, 150}};

// An unknown column gives an empty text.
QString columnText(const BrowserItem& item, int column) {
    switch (column) {
        case kColumnName:
            return item.name;
        case kColumnSize:
            return item.sizeText;
        case kColumnType:
            return item.typeText;
        case kColumnModified:
            return item.modifiedText;
        default:
            return {};
    }
}

// The icons of the rows, looked up once per listing.
struct RowIcons {
    QFileIconProvider provider;
    // Members are initialised in declaration order, so provider exists before these icons are
    // fetched from it.
    QIcon folder = provider.icon(QFileIconProvider::Folder);
    QIcon volume = provider.icon(QFileIconProvider::Drive);
    QIcon file = provider.icon(QFileIconProvider::File);

    // Links and special entries get the file icon.
    const QIcon& of(const BrowserItem& item) const {
        switch (item.kind) {
            case BrowserItem::Kind::Folder:
                return folder;
            case BrowserItem::Kind::Volume:
                return volume;
            default:
                return file;
        }
    }
};

// The first popup of a menu resource as a context menu; each item sends its command.
std::unique_ptr<QMenu> popupOf(int menuId, CDorvaneView* owner) {
    // A missing menu resource gives no menu, and OnItemRClick then shows nothing.
    const skarvel::MenuResource* menu = skarvel::resourceHandle().findMenu(menuId);
    if (menu == nullptr)
        return nullptr;
    auto popup = std::make_unique<QMenu>(owner);
    bool inFirst = false;
    for (const skarvel::MenuEntry& entry : menu->entries) {
        // Top-level entries before the first popup are skipped and only set inFirst. The next
        // top-level entry after that popup ends the walk.
        if (entry.depth == 0) {
            if (inFirst)
                break;
            inFirst = entry.kind == skarvel::MenuEntry::Kind::Popup;
            continue;
        }
        // Only direct children of that popup are taken; entries of nested submenus are left out.
        if (!inFirst || entry.depth != 1)
            continue;
        if (entry.kind == skarvel::MenuEntry::Kind::Separator) {
            popup->addSeparator();
        } else if (entry.kind == skarvel::MenuEntry::Kind::Item) {
            QAction* action = popup->addAction(entry.text);
            action->setData(entry.command);
            const int command = entry.command;
            // The command is captured by value. The signal reaches the main frame through the
            // child frame, as any menu command does.
            QObject::connect(action, &QAction::triggered, owner,
                             [owner, command] { Q_EMIT owner->commandChosen(command); });
        }
    }
    return popup;
}

// The mounted removable volumes, named as the folder tree names them.
std::vector<BrowserVolume> BrowserVolumes(const platform::RemovableVolumes& table) {
    // The mount point and file system arrive as std::string and are read as UTF-8.
    std::vector<BrowserVolume> out;
    for (const platform::RemovableVolume& volume : table.volumes())
        out.push_back({VolumeDisplayName(volume), QString::fromStdString(volume.mountPoint),
                       QString::fromStdString(volume.fileSystem)});
    return out;
}

}  // namespace

CDorvaneView::CDorvaneView(QWidget* parent)
    : QWidget(parent),
      m_model(new QStandardItemModel(0, kBrowserColumnCount, this)),
      m_report(new QTreeView(this)),
      m_icons(new QListView(this)),
      m_stack(new QStackedLayout(this)),
      m_nViewStyle(res::ID_VIEW_REPORT) {
    for (int column = 0; column < kBrowserColumnCount; ++column)
        m_model->setHeaderData(column, Qt::Horizontal,
                               skarvel::LoadResString(kColumns[column].title));

    m_report->setModel(m_model);
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true);
    m_report->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_report->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_report->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_report->setContextMenuPolicy(Qt::CustomContextMenu);
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setSortIndicatorShown(true);
    m_report->header()->setSortIndicator(m_nSortColumn, Qt::AscendingOrder);
    for (int column = 0; column < kBrowserColumnCount; ++column)
        m_report->setColumnWidth(column, kColumns[column].width);

    // Icon and list view show column 0 of the same rows with the same selection.
    m_icons->setModel(m_model);
    // Sharing the report's selection model lets SelectedRows and SelectRow work on the report
    // alone, whichever control is shown.
    m_icons->setSelectionModel(m_report->selectionModel());
    m_icons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_icons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_icons->setContextMenuPolicy(Qt::CustomContextMenu);
    m_icons->setResizeMode(QListView::Adjust);

    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(m_report);
    m_stack->addWidget(m_icons);
    // The report is the focus target until OnViewStyle switches the shown control.
    setFocusProxy(m_report);

    connect(m_report->header(), &QHeaderView::sectionClicked, this, &CDorvaneView::OnColumnClick);
    for (QAbstractItemView* control :
         {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        // Both controls are filtered, but eventFilter acts only for the one currently shown.
        control->installEventFilter(this);
        connect(control, &QAbstractItemView::clicked, this,
                [this](const QModelIndex& index) { OnItemClick(index.row()); });
        connect(control, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { OnItemDblClk(index.row()); });
        // A right click on empty space gives an invalid index, so no menu appears.
        connect(control, &QWidget::customContextMenuRequested, this, [this, control](QPoint at) {
            const QModelIndex index = control->indexAt(at);
            if (index.isValid())
                OnItemRClick(index.row(), index.column(), control->viewport()->mapToGlobal(at));
        });
    }
}

CDorvaneView::~CDorvaneView() = default;

void CDorvaneView::SetDocument(CDorvaneDoc* doc) {
    m_pDoc = doc;
}

void CDorvaneView::SetMainFrame(CMainFrame* frame) {
    m_pMainFrame = frame;
}

// Set first, so the showEvent of a later show does not run this again.
void CDorvaneView::OnInitialUpdate() {
    m_initialised = true;
    // The frame defaults to the top-level window, and the document to that of the nearest
    // CChildFrame ancestor.
    if (m_pMainFrame == nullptr)
        m_pMainFrame = dynamic_cast<CMainFrame*>(window());
    if (m_pDoc == nullptr) {
        for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (auto* child = dynamic_cast<CChildFrame*>(up)) {
                m_pDoc = child->GetActiveDocument();
                break;
            }
        }
    }
    const CMainFrame* frame = m_pMainFrame.data();
    if (m_pFolderTree == nullptr && frame != nullptr && frame->GetFolderTree() != nullptr) {
        // The view owns this link through m_ownTree; a tree already set is kept.
        m_ownTree = std::make_unique<FolderTreeLink>(frame->GetFolderTree());
        m_pFolderTree = m_ownTree.get();
    }
    m_model->removeRows(0, m_model->rowCount());
    m_items.clear();
    // An empty document path (My Computer) leaves no rows here.
    ListFolder(DocumentPath());
    // A tree that is still waiting for its first listing of the volumes (the program is
    // starting) is up to date when it arrives; only a view opened later has it list them again.
    if (m_pFolderTree == nullptr || m_pFolderTree->VolumesListed())
        OnRefresh();
}

void CDorvaneView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first show does the initial update when nobody called it before.
    if (!m_initialised)
        OnInitialUpdate();
}

void CDorvaneView::OnUpdate() {
    const QString path = DocumentPath();
    if (!path.isEmpty())
        ListFolder(path);
}

QString CDorvaneView::DocumentPath() const {
    const CDorvaneDoc* doc = m_pDoc.data();
    return doc != nullptr ? doc->GetPath() : QString();
}

void CDorvaneView::ListFolder(const QString& path) {
    // An empty path clears the rows but keeps m_bDriveList and m_bDesktopMode as they were.
    if (path.isEmpty()) {
        m_items.clear();
        Populate();
        return;
    }
    m_bDriveList = false;
    m_bDesktopMode = false;
    // The listing is replaced whole. SortBy with the current column and direction then fills the
    // model.
    m_items = ListFolderItems(path);
    SortBy(m_nSortColumn, m_bSortAscending);
}

bool CDorvaneView::ListShellFolder(const ShellItemData* item) {
    m_bDriveList = false;
    m_bDesktopMode = false;
    // The flags are reset even for a null item, which returns false and leaves the old rows.
    if (item == nullptr)
        return false;
    if (!item->path.isEmpty()) {
        ListFolder(item->path);
        return true;
    }
    // My Computer: the mounted removable volumes.
    m_bDriveList = true;
    m_items.clear();
    // The volumes the frame's folder tree shows, so that each listed volume has its node there.
    std::vector<BrowserVolume> volumes;
    // The volumes come from an injected source first, else from the frame tree's own table, else
    // from a fresh listing of the machine.
    if (m_volumeSource)
        volumes = m_volumeSource();
    else if (const CMainFrame* frame = m_pMainFrame.data();
             frame != nullptr && frame->GetFolderTree() != nullptr)
        volumes = BrowserVolumes(frame->GetFolderTree()->m_wndTree.Volumes());
    else
        volumes = BrowserVolumes(ListRemovableVolumes());
    for (const BrowserVolume& volume : volumes)
        m_items.push_back(VolumeItem(volume.displayName, volume.mountPoint, volume.typeName));
    SortBy(m_nSortColumn, m_bSortAscending);
    return true;
}

void CDorvaneView::OnColumnClick(int column) {
    if (column < 0 || column >= kBrowserColumnCount)
        return;
    // A click on the current ascending column turns it descending, and a click on the current
    // descending column turns it ascending. Any other column starts ascending.
    SortBy(column, column != m_nSortColumn || !m_bSortAscending);
}

void CDorvaneView::SortBy(int column, bool ascending) {
    // An out-of-range column falls back to the name.
    if (column < 0 || column >= kBrowserColumnCount)
        column = kColumnName;
    m_nSortColumn = column;
    m_bSortAscending = ascending;
    const BrowserItemOrder order(column, ascending, m_bDriveList);
    // std::sort takes its comparator by value; std::cref keeps it from copying the order and its
    // collator.
    std::sort(m_items.begin(), m_items.end(), std::cref(order));
    m_report->header()->setSortIndicator(column,
                                         ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    Populate();
}

void CDorvaneView::Populate() {
    // The selection follows its rows through a re-sort; rows that went away leave it.
    std::set<QByteArray> selected;
    // The selected paths are read from column 0's UserRole before the model is emptied.
    for (const int row : SelectedRows())
        selected.insert(m_model->item(row)->data(Qt::UserRole).toByteArray());

    // Repaints are held off while every row is rebuilt.
    m_report->setUpdatesEnabled(false);
    m_icons->setUpdatesEnabled(false);
    m_model->removeRows(0, m_model->rowCount());
    const RowIcons icons;
    for (const BrowserItem& item : m_items) {
        QList<QStandardItem*> cells;
        for (int column = 0; column < kBrowserColumnCount; ++column) {
            auto* cell = new QStandardItem(columnText(item, column));
            cell->setEditable(false);
            cells.append(cell);
        }
        cells[0]->setIcon(icons.of(item));
        // These path bytes are what the selection is matched by after the next rebuild.
        cells[0]->setData(item.path, Qt::UserRole);
        m_model->appendRow(cells);
    }
    // Model rows follow m_items one to one, so a row index serves both. Rows sharing a selected
    // path are all selected again.
    for (int row = 0; row < RowCount(); ++row)
        if (selected.count(m_items[static_cast<std::size_t>(row)].path) != 0)
            m_report->selectionModel()->select(
                m_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_report->setUpdatesEnabled(true);
    m_icons->setUpdatesEnabled(true);
}

QString CDorvaneView::Text(int row, int column) const {
    if (row < 0 || row >= RowCount())
        return {};
    return columnText(Item(row), column);
}

QAbstractItemView* CDorvaneView::ListControl() const {
    // Every style other than report shows the icon/list control.
    return m_nViewStyle == res::ID_VIEW_REPORT ? static_cast<QAbstractItemView*>(m_report)
                                               : static_cast<QAbstractItemView*>(m_icons);
}

std::vector<int> CDorvaneView::SelectedRows() const {
    std::vector<int> rows;
    // One index per fully selected row. Sorting gives callers display order, so back() is the
    // lowest selected row.
    for (const QModelIndex& index : m_report->selectionModel()->selectedRows(0))
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void CDorvaneView::SelectRow(int row) {
    m_report->selectionModel()->select(m_model->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void CDorvaneView::OnRefresh() {
    // OnRefresh may be called from a thread other than the view's.
    if (QThread::currentThread() != thread()) {
        // A wipe worker: the relisting is posted to the GUI thread and dropped when the view is
        // gone by then; the worker never waits for it.
        QMetaObject::invokeMethod(
            this, [this] { RefreshNow(); }, Qt::QueuedConnection);
        return;
    }
    RefreshNow();
}

void CDorvaneView::RefreshNow() {
    // What the view shows is listed again at once. The tree lists the removable volumes anew;
    // what that finds (a card gone, swapped, formatted or new, also with nothing or My Computer
    // selected) reaches the view through the tree's selection when it arrives.
    const QString path = DocumentPath();
    // A folder path is relisted; otherwise the tree's selected node (My Computer) is listed again.
    if (!path.isEmpty())
        ListFolder(path);
    else if (m_pFolderTree != nullptr && m_pFolderTree->HasSelection())
        ListShellFolder(m_pFolderTree->SelectedItemData());
    // The tree's refresh answers later, through its selection.
    if (m_pFolderTree != nullptr)
        m_pFolderTree->Refresh();
}

void CDorvaneView::EnableWipeCommands(bool enable) {
    // OnUpdateWipeCommand and MakeContextMenu read this state. The signal makes the frame update
    // its command states.
    m_bWipeEnabled = enable;
    Q_EMIT wipeCommandsEnabled(enable);
}

bool CDorvaneView::CollectSelection() {
    // Each call starts from an empty list.
    m_arrSelection.clear();
    const std::vector<int> rows = SelectedRows();
    // Nothing selected gives false with an empty list.
    if (rows.empty())
        return false;
    for (const int row : rows) {
        const BrowserItem& item = Item(row);
        // A volume of the My Computer listing is no file or folder to wipe, and a path that does
        // not survive the text form the engine takes could name another file.
        const QString full = QFile::decodeName(item.path);
        // lstat does not follow a link, so a link is checked as itself.
        struct stat st {};
        // Any one such row makes the whole call return false.
        if (item.kind == BrowserItem::Kind::Volume || item.path.isEmpty() ||
            platform::nativePath(full) != item.path || ::lstat(item.path.constData(), &st) != 0)
            return false;
        if (const EntryMarks marks = ReadEntryMarks(item.path, st.st_mode);
            marks.hidden && marks.system) {
            AfxMessageBox(skarvel::FormatResString(res::IDS_SYSTEM_HIDDEN_FILE, {full}));
            continue;
        }
        m_arrSelection.append(full);
    }
    return !m_arrSelection.isEmpty();
}

bool CDorvaneView::PropertiesText(int row, QString& text) {
    if (m_pFolderTree == nullptr || !m_pFolderTree->HasSelection())
        return false;
    // A top-level tree selection shows the full path and sets desktop mode.
    // BrowserCommands::DoDelete keeps m_arrSelection after a request only in that mode. Otherwise
    // only the name is shown.
    if (m_pFolderTree->SelectionIsTopLevel()) {
        m_bDesktopMode = true;
        text = QFile::decodeName(Item(row).path);
    } else {
        m_bDesktopMode = false;
        text = Item(row).name;
    }
    return true;
}

void CDorvaneView::ShowProperties(const QString& text) {
    // Without a frame or an output panel, nothing is shown.
    if (const CMainFrame* frame = m_pMainFrame.data();
        frame != nullptr && frame->GetOutputPanel() != nullptr)
        frame->GetOutputPanel()->ShowProperties(text);
}

void CDorvaneView::OnItemClick(int row) {
    if (row < 0 || row >= RowCount())
        return;
    // The row remembered here is where HandleArrowKey starts when nothing is selected.
    m_nCurrentItem = row;
    QString text;
    if (PropertiesText(row, text))
        ShowProperties(text);
}

void CDorvaneView::OnItemDblClk(int row) {
    if (row < 0 || row >= RowCount())
        return;
    // A copy, because ListFolder replaces m_items and would leave a reference dangling.
    const BrowserItem item = Item(row);
    // Without a tree, a folder opens in the view alone and a file does nothing.
    if (m_pFolderTree == nullptr) {
        if (item.isFolder())
            ListFolder(QFile::decodeName(item.path));
        return;
    }
    if (item.isFolder()) {
        // The shown folder is read before the listing changes, so the tree looks for the child
        // under the folder the user saw.
        const QString folder = DocumentPath();
        ListFolder(QFile::decodeName(item.path));
        m_pFolderTree->SelectChild(item.name, folder);
        m_pFolderTree->FocusTree();
    } else if (m_pFolderTree->SelectChildByText(item.name)) {
        m_pFolderTree->FocusTree();
    }
}

std::unique_ptr<QMenu> CDorvaneView::MakeContextMenu(int row, int column) {
    if (row < 0 || row >= RowCount())
        return nullptr;
    if (m_pFolderTree == nullptr || !m_pFolderTree->HasSelection())
        return nullptr;
    // Desktop mode follows the tree even when no menu results.
    m_bDesktopMode = m_pFolderTree->SelectionIsTopLevel();
    // Only the rows of a listed folder are files or folders to wipe.
    if (DocumentPath().isEmpty() || m_bDriveList)
        return nullptr;
    // The menu is offered only on the name column, while wipe commands are enabled and no wipe of
    // the program runs.
    if (column != kColumnName || !m_bWipeEnabled || WipeSlot::Busy())
        return nullptr;
    return popupOf(res::IDR_DELETE_MENU, this);
}

void CDorvaneView::OnItemRClick(int row, int column, const QPoint& globalPos) {
    // The menu runs modally and is destroyed when exec returns.
    if (std::unique_ptr<QMenu> menu = MakeContextMenu(row, column))
        menu->exec(globalPos);
}

// The report style changes only m_bSmallIcons and the shown page. An unknown command returns with
// nothing changed.
void CDorvaneView::OnViewStyle(int command) {
    switch (command) {
        case res::ID_VIEW_ICONIC:
            m_icons->setViewMode(QListView::IconMode);
            m_bSmallIcons = false;
            break;
        case res::ID_VIEW_LIST:
            m_icons->setViewMode(QListView::ListMode);
            m_icons->setFlow(QListView::TopToBottom);
            // Top-to-bottom flow with wrapping lays the names out in columns.
            m_icons->setWrapping(true);
            m_bSmallIcons = true;
            break;
        case res::ID_VIEW_REPORT:
            m_bSmallIcons = true;
            break;
        default:
            return;
    }
    m_nViewStyle = command;
    QAbstractItemView* control = ListControl();
    m_stack->setCurrentWidget(control);
    // Focus given to the view then reaches the shown control.
    setFocusProxy(control);
}

void CDorvaneView::OnUp() {
    if (m_pFolderTree != nullptr)
        m_pFolderTree->GoUp();
}

bool CDorvaneView::OnUpdateUp() const {
    return m_pFolderTree != nullptr && m_pFolderTree->CanGoUp();
}

bool CDorvaneView::OnUpdateWipeCommand(int command) const {
    switch (command) {
        case res::ID_DELETE:
        case res::ID_CUSTOM_DELETE:
        case res::ID_SELECT_DELETE_TYPE:
        // Exit is greyed with the wipe commands, so the program cannot be quit through it during a
        // wipe.
        case res::ID_APP_EXIT:
        case res::ID_WIPE_FREE_SPACE:
        case res::ID_WIPE_DRIVE:
            // Greyed in every browser window while any wipe of the program runs.
            return m_bWipeEnabled && !WipeSlot::Busy();
        default:
            return true;
    }
}

bool CDorvaneView::HandleArrowKey(int key) {
    // In an empty list the key is left to the control.
    const int last = RowCount() - 1;
    if (last < 0)
        return false;
    // Starts from the last selected row when there is one.
    if (const std::vector<int> rows = SelectedRows(); !rows.empty())
        m_nCurrentItem = rows.back();
    // For example, with m_nCurrentItem at 3, Up gives 2. With last at 5, Down from 5 gives 6,
    // which is clamped to 5: row 5 is added to the selection and the key is consumed.
    const int next = key == Qt::Key_Up ? m_nCurrentItem - 1 : m_nCurrentItem + 1;
    m_nCurrentItem = next;
    if (next < 0) {
        m_nCurrentItem = 0;
        SelectRow(0);
        return true;
    }
    if (next > last) {
        m_nCurrentItem = last;
        SelectRow(last);
        return true;
    }
    QString text;
    // Without a tree selection the key is consumed here, and the control does not move.
    if (!PropertiesText(next, text))
        return true;
    ShowProperties(text);
    // False lets the control itself move to the row whose properties were just shown.
    return false;
}

void CDorvaneView::FocusList() {
    ListControl()->setFocus(Qt::OtherFocusReason);
}

bool CDorvaneView::eventFilter(QObject* watched, QEvent* event) {
    // The hidden control's keys pass through untouched.
    if (event->type() == QEvent::KeyPress && watched == ListControl()) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        const int key = keyEvent->key();
        // Only the keypad modifier is ignored, so Enter on the keypad counts as plain.
        const bool plain = (keyEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        // Enter opens the current item as a double click does; Backspace goes up one level.
        // Either way the keyboard stays in the list, so that the next arrow key moves in the
        // folder just opened.
        if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            const QModelIndex current = ListControl()->currentIndex();
            // Enter with no current item is still consumed.
            if (current.isValid()) {
                OnItemDblClk(current.row());
                FocusList();
            }
            return true;
        }
        // The browser window holds no other control: Tab leaves it for the next pane of the
        // main window (a browser window keeps Tab to itself otherwise).
        if ((key == Qt::Key_Tab && plain) || key == Qt::Key_Backtab) {
            // Without a main frame, Tab gets the default handling.
            if (m_pMainFrame == nullptr)
                return false;
            m_pMainFrame->OnNextPane(key == Qt::Key_Backtab);
            return true;
        }
        if (plain && key == Qt::Key_Backspace) {
            // Backspace is consumed even when there is no level to go up to.
            if (OnUpdateUp()) {
                OnUp();
                FocusList();
            }
            return true;
        }
        // In icon mode the arrow keys are left to the control.
        if (m_nViewStyle != res::ID_VIEW_ICONIC && (key == Qt::Key_Up || key == Qt::Key_Down) &&
            HandleArrowKey(key))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
