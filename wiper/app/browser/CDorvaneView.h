#pragma once
// The browser view: the files and folders of the current folder of a removable volume, or the
// removable volumes of My Computer, with the columns Name, Size, Type and Modified. Sorting by
// each column, moving through folders, the properties of the clicked item in the Output panel,
// the selection handed to the wipe commands, and which commands a running wipe disables.
// GUI thread, except EnableWipeCommands and OnRefresh, which a wipe worker may call.

#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <atomic>
#include <memory>
#include <vector>

#include "wiper/app/browser/BrowserItem.h"
#include "wiper/app/browser/BrowserItemOrder.h"
#include "wiper/app/browser/BrowserVolume.h"

class BrowserTree;
class CDorvaneDoc;
class CMainFrame;
class QAbstractItemView;
class QListView;
class QMenu;
class QStackedLayout;
class QStandardItemModel;
class QTreeView;
struct ShellItemData;

class CDorvaneView : public QWidget {
    Q_OBJECT

public:
    explicit CDorvaneView(QWidget* parent = nullptr);
    ~CDorvaneView() override;

    // Where the view belongs. OnInitialUpdate finds what is not given: the document of the
    // browser window it sits in, the main frame it is shown in and that frame's folder tree.
    void SetDocument(CDorvaneDoc* doc);
    void SetMainFrame(CMainFrame* frame);
    // The tree the view moves in (not owned); by default the main frame's folder-tree pane.
    void SetFolderTree(BrowserTree* tree) { m_pFolderTree = tree; }
    // The removable volumes of the My Computer listing; the machine's by default.
    void SetVolumeSource(BrowserVolumeSource source) { m_volumeSource = std::move(source); }

    // Takes the main frame, the tree and the document, then lists the document's folder.
    void OnInitialUpdate();
    // The document's path changed: lists it (an empty path leaves the list as it is).
    void OnUpdate();

    void ListFolder(const QString& path);
    bool ListShellFolder(const ShellItemData* item);
    // Relists the current folder, or the selected virtual folder of the tree, and has the tree
    // list the removable volumes anew (whatever is selected); the tree's answer comes later.
    // From another thread the relisting is posted to the GUI thread.
    void OnRefresh();
    // Any thread; wipeCommandsEnabled tells the GUI thread's windows.
    void EnableWipeCommands(bool enable);
    // Fills m_arrSelection with the full paths of the selected items.
    bool CollectSelection();

    // Sorting: a click on a column header sorts by it, a second click reverses the order.
    void OnColumnClick(int column);
    void SortBy(int column, bool ascending);

    // Click, double click and right click on row (and column) of the list.
    void OnItemClick(int row);
    void OnItemDblClk(int row);
    void OnItemRClick(int row, int column, const QPoint& globalPos);
    // Menu 132 for a right click on row and column; null when no menu is to be shown.
    std::unique_ptr<QMenu> MakeContextMenu(int row, int column);

    // 32778 icon view, 32779 report view, 32780 list view.
    void OnViewStyle(int command);
    int ViewStyle() const { return m_nViewStyle; }
    // Up One Level.
    void OnUp();
    bool OnUpdateUp() const;
    // Whether a command the view decides on is enabled: the commands that start a wipe, open
    // the method dialog or quit are disabled while a wipe runs.
    bool OnUpdateWipeCommand(int command) const;

    // The rows in their shown order.
    int RowCount() const { return static_cast<int>(m_items.size()); }
    const BrowserItem& Item(int row) const { return m_items.at(static_cast<std::size_t>(row)); }
    QString Text(int row, int column) const;
    // The list control of the current style.
    QAbstractItemView* ListControl() const;

    QStringList m_arrSelection;
    std::atomic<bool> m_bWipeEnabled{true};
    bool m_bDesktopMode = false;
    bool m_bDriveList = false;
    bool m_bSmallIcons = true;
    int m_nSortColumn = kColumnName;
    bool m_bSortAscending = true;
    int m_nCurrentItem = -1;

Q_SIGNALS:
    // A command chosen in the context menu (Delete), for the frame to route.
    void commandChosen(int command);
    // The commands that start a wipe were enabled or disabled (emitted on the caller's thread;
    // receivers on the GUI thread get it queued).
    void wipeCommandsEnabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RefreshNow();
    // Gives the keyboard to the list of the current view style.
    void FocusList();
    void Populate();
    // The text for the Output panel for a click on row; sets or clears m_bDesktopMode. False
    // when the tree has no selection.
    bool PropertiesText(int row, QString& text);
    void ShowProperties(const QString& text);
    bool HandleArrowKey(int key);
    QString DocumentPath() const;
    std::vector<int> SelectedRows() const;
    void SelectRow(int row);

    QStandardItemModel* m_model;
    QTreeView* m_report;
    QListView* m_icons;
    QStackedLayout* m_stack;
    std::vector<BrowserItem> m_items;
    int m_nViewStyle;
    bool m_initialised = false;

    QPointer<CDorvaneDoc> m_pDoc;
    QPointer<CMainFrame> m_pMainFrame;
    BrowserTree* m_pFolderTree = nullptr;
    std::unique_ptr<BrowserTree> m_ownTree;
    BrowserVolumeSource m_volumeSource;
};
