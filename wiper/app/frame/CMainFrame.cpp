/*
 * Builds and runs the main window: an MDI area of browser windows, a docked folder tree and output
 * panel, two toolbars, a status bar, and menus and keys read from resources. Every menu item,
 * toolbar button and accelerator becomes a QAction registered under its command id. Triggering an
 * action calls OnCommand, which runs the CommandHandler set for that id with SetCommandHandler. A
 * 250 ms idle timer enables and checks the actions from those same handlers and refreshes the
 * status panes. Bar layout is loaded from the profile at creation and written back when the window
 * closes; closing is refused while a wipe runs.
 */
#include "wiper/app/frame/CMainFrame.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "platform/desktop/Shell.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/frame/BarState.h"
#include "wiper/app/frame/COutputPanel.h"
#include "wiper/app/frame/CResizableBar.h"
#include "wiper/app/frame/CTextToolBar.h"
#include "wiper/app/frame/LockKeyState.h"
#include "wiper/app/tree/CFolderTreeDlg.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/ResourceTypes.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

constexpr int kMinWidth = 680;
constexpr int kMinHeight = 515;
// Besides this interval, OnIdleUpdate also runs once right after creation and each time the View
// Options menu is rebuilt.
constexpr int kIdleMs = 250;
constexpr int kMainToolBarBitmap = 175;
constexpr int kHelpToolBarBitmap = 185;

const QString kLeftBarState = QStringLiteral("LeftBarState");
const QString kBottomBarState = QStringLiteral("BottomBarState");

// A menu text with the key after its tab written as the program's language names keys:
// "&Delete\tCtrl+D" becomes "&Löschen\tStrg+D" in German.
QString MenuEntryText(const QString& text) {
    // Text without a tab, or whose key part does not parse, is returned unchanged.
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab < 0)
        return text;
    const QKeySequence key(text.mid(tab + 1), QKeySequence::PortableText);
    if (key.isEmpty())
        return text;
    // Only the part after the tab is rewritten; the tab itself is kept.
    return text.left(tab + 1) + key.toString(QKeySequence::NativeText);
}

// The show states filed under "MainWnd"/"WndState".

struct KeyPane {
    int id;
    LockKey key;
};
// Each status-bar pane id paired with the lock key it reports. Its resource string is both the
// text shown and the width reserved for it.
constexpr KeyPane kKeyPanes[] = {
    {59137, LockKey::Caps}, {59138, LockKey::Num}, {59139, LockKey::Scroll}};

// Ids other than the four dock bars, including 0 for floating, map to no area.
Qt::DockWidgetArea areaOf(int dockBarId) {
    switch (dockBarId) {
        case CResizableBar::kDockTop:
            return Qt::TopDockWidgetArea;
        case CResizableBar::kDockLeft:
            return Qt::LeftDockWidgetArea;
        case CResizableBar::kDockRight:
            return Qt::RightDockWidgetArea;
        case CResizableBar::kDockBottom:
            return Qt::BottomDockWidgetArea;
        default:
            return Qt::NoDockWidgetArea;
    }
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent, const CWipeEngine* engine, platform::Profile* profile)
    : QMainWindow(parent), m_pProfile(profile), m_pEngine(engine) {
    // Without a given profile, the frame opens its own INI profile and owns it; m_pProfile then
    // points into m_ownProfile.
    if (m_pProfile == nullptr) {
        m_ownProfile = std::make_unique<platform::IniProfile>(platform::skarvelProfileFile());
        m_pProfile = m_ownProfile.get();
    }
    setObjectName(QStringLiteral("CMainFrame"));
    setMinimumSize(kMinWidth, kMinHeight);
    setWindowTitle(skarvel::LoadResString(res::IDS_MAIN_CAPTION));
    // On failure the constructor stops here, with no idle timer and no browser window;
    // createToolBars and createStatusBar leave the reason in m_strCreateError.
    if (!OnCreate())
        return;
    m_idleTimer = new QTimer(this);
    connect(m_idleTimer, &QTimer::timeout, this, &CMainFrame::OnIdleUpdate);
    m_idleTimer->start(kIdleMs);
    OnFileNew();
    // Run once now, so actions and panes are right before the first timer tick.
    OnIdleUpdate();
}

CMainFrame::~CMainFrame() {
    delete m_pFolderTree;
}

bool CMainFrame::OnCreate() {
    // The browser windows, with no menu that lists them.
    m_pMdiArea = new QMdiArea(this);
    m_pMdiArea->setObjectName(QStringLiteral("MDIClient"));
    setCentralWidget(m_pMdiArea);

    m_pFolderTree = new CFolderTreeDlg(nullptr, this);
    m_pFolderTree->setObjectName(QStringLiteral("130"));
    // A double click in the tree with no browser window open opens one.
    connect(m_pFolderTree, &CFolderTreeDlg::newWindowRequested, this, [this] { OnFileNew(); });

    // Menus come before toolbars because createToolBars hands m_menuViewOptions to the View
    // Options button.
    createMenus();
    if (!createToolBars())
        return false;

    m_wndLeftBar = new CResizableBar(this);
    m_wndLeftBar->setObjectName(QStringLiteral("LeftPanel"));
    m_wndLeftBar->setAllowedAreas(Qt::AllDockWidgetAreas);
    m_wndLeftBar->Create(this, m_pFolderTree, QStringLiteral("Left Panel"), res::IDD_FOLDER_TREE,
                         Qt::LeftDockWidgetArea);

    m_pOutput = new COutputPanel(this, this);
    m_pOutput->setObjectName(QStringLiteral("131"));
    m_wndBottomBar = new CResizableBar(this);
    m_wndBottomBar->setObjectName(QStringLiteral("BottomPanel"));
    m_wndBottomBar->setAllowedAreas(Qt::BottomDockWidgetArea);
    m_wndBottomBar->Create(this, m_pOutput, QStringLiteral("Bottom Panel"), res::IDD_OUTPUT_PANEL,
                           Qt::BottomDockWidgetArea);
    // The left panel runs the full height; the bottom one lies beside it.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);

    if (!createStatusBar())
        return false;
    loadAccelerators();

    // Each panel first reads its own saved size. The bar records under the left name are applied
    // only when VerifyBarState accepts them, and ApplySize runs after any redocking.
    m_wndLeftBar->LoadState(*m_pProfile, kLeftBarState);
    m_wndBottomBar->LoadState(*m_pProfile, kBottomBarState);
    if (VerifyBarState(*m_pProfile, kLeftBarState,
                       {kToolBarsId, kStatusBarId, kLeftPanelId, kBottomPanelId}))
        loadBarState(kLeftBarState);
    m_wndLeftBar->ApplySize();
    m_wndBottomBar->ApplySize();

    // The frame's own commands, once everything they touch exists.
    SetCommandHandler(
        kLeftPanelId,
        {[this] { OnLeftPanel(); }, {}, [this] { return !m_wndLeftBar->isHidden(); }});
    SetCommandHandler(
        kBottomPanelId,
        {[this] { OnBottomPanel(); }, {}, [this] { return !m_wndBottomBar->isHidden(); }});
    SetCommandHandler(
        kToolBarsId,
        {[this] { toggleToolBars(); }, {}, [this] { return !m_wndToolBar->isHidden(); }});
    SetCommandHandler(kStatusBarId, {[this] { statusBar()->setVisible(statusBar()->isHidden()); },
                                     {},
                                     [this] { return !statusBar()->isHidden(); }});
    // A handler that does nothing keeps View Options enabled, so its button can still drop down
    // its menu.
    SetCommandHandler(res::ID_VIEW_OPTIONS, {[] {}, {}, {}});
    // Exit is greyed while a wipe runs, as the commands that start one are.
    SetCommandHandler(res::ID_APP_EXIT,
                      {[this] { close(); }, [this] { return !IsWipeRunning(); }, {}});
    SetCommandHandler(res::ID_FILE_NEW, {[this] { OnFileNew(); }, {}, {}});
    SetCommandHandler(res::ID_NEXT_PANE, {[this] { OnNextPane(false); }, {}, {}});
    SetCommandHandler(res::ID_PREV_PANE, {[this] { OnNextPane(true); }, {}, {}});
    return true;
}

// The action is parented to its menu or to the frame and triggers OnCommand with its id; several
// actions may share one id.
QAction* CMainFrame::newCommandAction(int id, const QString& text, QObject* parent) {
    auto* action = new QAction(text, parent);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    registerCommandAction(id, action);
    return action;
}

void CMainFrame::registerCommandAction(int id, QAction* action) {
    action->setObjectName(QString::number(id));
    // The status bar shows the command's prompt, the first line of its text.
    const QString prompt = skarvel::LoadResString(id).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!prompt.isEmpty())
        action->setStatusTip(prompt);
    // Entries whose action was deleted are dropped at each registration, so rebuilding the View
    // Options menu does not fill the map with dead pointers.
    std::erase_if(m_actions, [](const auto& entry) { return entry.second.isNull(); });
    m_actions.emplace(id, action);
}

void CMainFrame::addMenuEntries(QMenu* menu, const std::vector<skarvel::MenuEntry>& entries,
                                std::size_t& next, int depth) {
    // Consumes entries at this depth or deeper, advancing next; the first shallower entry ends
    // this level and is left for the caller. For example, with depths 1,2,2,1 at depth 1, the
    // first popup recurses over both 2s, and the last 1 is added at this level.
    while (next < entries.size() && entries[next].depth >= depth) {
        const skarvel::MenuEntry& entry = entries[next++];
        if (entry.depth > depth)
            continue;  // below a popup that was not opened
        switch (entry.kind) {
            case skarvel::MenuEntry::Kind::Popup:
                addMenuEntries(menu->addMenu(entry.text), entries, next, depth + 1);
                break;
            case skarvel::MenuEntry::Kind::Separator:
                menu->addSeparator();
                break;
            case skarvel::MenuEntry::Kind::Item: {
                QAction* action = newCommandAction(entry.command, MenuEntryText(entry.text), menu);
                // The view styles of one menu are one group: the current one has the radio mark.
                if (entry.command >= res::ID_VIEW_ICONIC && entry.command <= res::ID_VIEW_LIST) {
                    // The group is looked up among the menu's direct children only, so each menu's
                    // view-style items share one group.
                    auto* group =
                        menu->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
                    if (group == nullptr)
                        group = new QActionGroup(menu);
                    group->setExclusive(true);
                    group->addAction(action);
                }
                menu->addAction(action);
                break;
            }
        }
    }
}

void CMainFrame::createMenus() {
    // Menu 129: its popups make the menu bar.
    if (const skarvel::MenuResource* menu =
            skarvel::resourceHandle().findMenu(res::IDR_MAINFRAME)) {
        std::size_t next = 0;
        while (next < menu->entries.size()) {
            const skarvel::MenuEntry& entry = menu->entries[next++];
            // Only top-level popups become menu bar entries; other depth-0 entries and the
            // children of the popups are stepped over by this loop.
            if (entry.depth == 0 && entry.kind == skarvel::MenuEntry::Kind::Popup)
                addMenuEntries(menuBar()->addMenu(entry.text), menu->entries, next, 1);
        }
    }
    // Menu 150, the View Options drop-down, is loaded anew each time it opens: its first popup.
    m_menuViewOptions = new QMenu(this);
    m_menuViewOptions->setObjectName(QString::number(res::IDR_VIEW_OPTIONS_MENU));
    connect(m_menuViewOptions, &QMenu::aboutToShow, this, [this] {
        // Clearing removes the old actions, and deletes those the menu owns; registerCommandAction
        // later drops their map entries.
        m_menuViewOptions->clear();
        const skarvel::MenuResource* menu =
            skarvel::resourceHandle().findMenu(res::IDR_VIEW_OPTIONS_MENU);
        if (menu == nullptr || menu->entries.empty() ||
            menu->entries.front().kind != skarvel::MenuEntry::Kind::Popup)
            return;
        // Entry 0 is the first popup; the entries after it, at depth 1, fill the drop-down.
        std::size_t next = 1;
        addMenuEntries(m_menuViewOptions, menu->entries, next, 1);
        OnIdleUpdate();
    });
}

bool CMainFrame::createToolBars() {
    // Toolbar 128 with the images of bitmap 175, toolbar 184 with those of bitmap 185; their
    // buttons run the commands as the menus do.
    const std::pair<int, int> resources[] = {{res::IDR_MAIN_TOOLBAR, kMainToolBarBitmap},
                                             {res::IDR_HELP_TOOLBAR, kHelpToolBarBitmap}};
    CTextToolBar* bars[2] = {};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto [toolbarId, bitmapId] = resources[i];
        auto* bar = new CTextToolBar(this);
        bar->setObjectName(QString::number(toolbarId));
        bars[i] = bar;
        if (!bar->LoadToolBar(toolbarId, bitmapId)) {
            m_strCreateError =
                QStringLiteral("The toolbar %1 or its bitmap %2 is missing from the resources.")
                    .arg(toolbarId)
                    .arg(bitmapId);
            return false;
        }
        connect(bar, &CTextToolBar::commandTriggered, this, &CMainFrame::OnCommand);
        // Toolbar actions carry their command id in data(). Registering them lets the idle update
        // enable and check them along with the menu items.
        for (QAction* action : bar->actions())
            if (!action->isSeparator())
                registerCommandAction(action->data().toInt(), action);
    }
    m_wndToolBar = bars[0];
    m_wndToolBar2 = bars[1];
    for (QToolBar* toolBar : {m_wndToolBar, m_wndToolBar2}) {
        toolBar->setMovable(false);
        toolBar->setFloatable(false);
        toolBar->setAllowedAreas(Qt::TopToolBarArea);
        // White bands, as the program has always shown them.
        QPalette palette = toolBar->palette();
        palette.setColor(QPalette::Window, Qt::white);
        toolBar->setPalette(palette);
        toolBar->setAutoFillBackground(true);
        addToolBar(Qt::TopToolBarArea, toolBar);
    }
    // The View Options button drops down menu 150.
    for (QAction* action : m_wndToolBar->actions()) {
        // Found by object name, which registerCommandAction set to the command id. MenuButtonPopup
        // keeps the button's own click for the command and uses the arrow for the menu.
        if (action->objectName() != QString::number(res::ID_VIEW_OPTIONS))
            continue;
        if (auto* button = qobject_cast<QToolButton*>(m_wndToolBar->widgetForAction(action))) {
            button->setMenu(m_menuViewOptions);
            button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    return true;
}

bool CMainFrame::createStatusBar() {
    // The message pane is the status bar's own; then the method pane, stretched, and the key
    // indicators. Each needs its text in the resources.
    QStatusBar* bar = statusBar();
    bar->setObjectName(QString::number(kStatusBarId));
    const QString initial = skarvel::LoadResString(res::ID_INDICATOR_DELETE_TYPE);
    if (initial.isEmpty()) {
        m_strCreateError = QStringLiteral("The status bar text %1 is missing from the resources.")
                               .arg(res::ID_INDICATOR_DELETE_TYPE);
        return false;
    }
    // The pane starts with its resource text, which sets its minimum width; the idle update then
    // replaces the text with DeleteTypeText.
    m_paneDeleteType = new QLabel(initial, bar);
    m_paneDeleteType->setObjectName(QString::number(res::ID_INDICATOR_DELETE_TYPE));
    m_paneDeleteType->setMinimumWidth(m_paneDeleteType->sizeHint().width());
    bar->addPermanentWidget(m_paneDeleteType, 1);
    for (const KeyPane& pane : kKeyPanes) {
        const QString text = skarvel::LoadResString(pane.id);
        if (text.isEmpty()) {
            m_strCreateError =
                QStringLiteral("The status bar text %1 is missing from the resources.")
                    .arg(pane.id);
            return false;
        }
        auto* label = new QLabel(bar);
        label->setObjectName(QString::number(pane.id));
        label->setAlignment(Qt::AlignCenter);
        // Each key pane is as wide as its text plus 8 pixels, so showing and clearing the text
        // does not shift the panes.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(text) + 8);
        bar->addPermanentWidget(label);
        m_keyPanes[pane.id] = label;
    }
    return true;
}

void CMainFrame::loadAccelerators() {
    // The keys of accelerator table 128 serve the frame and the browser windows, also for
    // commands no menu or button shows.
    const skarvel::AcceleratorTable* table =
        skarvel::resourceHandle().findAccelerators(res::IDR_MAINFRAME_KEYS);
    if (table == nullptr)
        return;
    for (const skarvel::AcceleratorEntry& entry : table->entries) {
        // Accelerator actions have no text and are added to the frame itself; with WindowShortcut
        // their keys work anywhere in the window, including the browser windows.
        auto* action = newCommandAction(entry.command, QString(), this);
        action->setShortcut(QKeySequence(entry.key, QKeySequence::PortableText));
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
    }
}

void CMainFrame::SetCommandHandler(int id, CommandHandler handler) {
    m_handlers[id] = std::move(handler);
}

// Unknown ids, handlers without run, and handlers whose enabled test fails do nothing, so a key
// for a greyed command is ignored.
void CMainFrame::OnCommand(int id) {
    const auto found = m_handlers.find(id);
    if (found == m_handlers.end() || !found->second.run)
        return;
    if (found->second.enabled && !found->second.enabled())
        return;
    found->second.run();
}

QList<QAction*> CMainFrame::CommandActions(int id) const {
    QList<QAction*> actions;
    const auto [first, last] = m_actions.equal_range(id);
    // Actions that have already been deleted are skipped.
    for (auto it = first; it != last; ++it)
        if (!it->second.isNull())
            actions.append(it->second.data());
    return actions;
}

void CMainFrame::OnIdleUpdate() {
    for (const auto& [id, action] : m_actions) {
        if (action.isNull())
            continue;
        const auto found = m_handlers.find(id);
        const bool handled = found != m_handlers.end() && found->second.run;
        // An action is enabled when its handler has a run function and any enabled test passes. It
        // is checkable only when the handler has a checked test; Exit, for example, is enabled
        // while no wipe runs and is never checkable.
        action->setEnabled(handled && (!found->second.enabled || found->second.enabled()));
        const bool checkable = handled && static_cast<bool>(found->second.checked);
        action->setCheckable(checkable);
        if (checkable)
            action->setChecked(found->second.checked());
    }
    if (m_paneDeleteType != nullptr)
        m_paneDeleteType->setText(DeleteTypeText());
    for (const KeyPane& pane : kKeyPanes) {
        const auto label = m_keyPanes.find(pane.id);
        if (label != m_keyPanes.end())
            label->second->setText(
                IsLockKeyOn(pane.key, m_strLedRoot) ? skarvel::LoadResString(pane.id) : QString());
    }
}

QString CMainFrame::DeleteTypeText() const {
    // The label and the method's name come from the string table. The method is the one a wipe
    // started now uses: the choice of this run, else the default.
    QString text = skarvel::LoadResString(res::IDS_DELETE_TYPE_LABEL);
    // Without an engine, only the label is shown.
    if (m_pEngine != nullptr)
        text += m_pEngine->GetMethodName(m_pEngine->MethodInForce());
    return text;
}

CChildFrame* CMainFrame::MDIGetActive() const {
    if (m_pMdiArea == nullptr)
        return nullptr;
    // Null when no subwindow is active or the active one is not a CChildFrame.
    return dynamic_cast<CChildFrame*>(m_pMdiArea->currentSubWindow());
}

CChildFrame* CMainFrame::OnFileNew() {
    if (m_pMdiArea == nullptr)
        return nullptr;
    auto* child = new CChildFrame(nullptr, this);
    CDorvaneDoc* doc = child->GetActiveDocument();
    // The document gets the folder tree before its window is added. Setting its own path again
    // afterwards makes the new view list that folder.
    doc->OnNewDocument(m_pFolderTree);
    // The document's title stays with the document: a maximised window with a title would add
    // it to the main window's caption, which is string 151 alone.
    m_pMdiArea->addSubWindow(child);
    child->ActivateFrame();
    // The new view lists the document's folder.
    doc->SetPath(doc->GetPath());
    return child;
}

QList<QWidget*> CMainFrame::Panes() const {
    QList<QWidget*> panes;
    if (m_pFolderTree != nullptr)
        panes.append(&m_pFolderTree->m_wndTree);
    if (CChildFrame* child = MDIGetActive())
        if (CDorvaneView* view = child->GetActiveView())
            panes.append(view->ListControl());
    if (m_pOutput != nullptr)
        panes.append(m_pOutput->list());
    return panes;
}

void CMainFrame::OnNextPane(bool previous) {
    QList<QWidget*> panes = Panes();
    // Hidden panes are dropped; each is judged against its own window, so a floated panel still
    // counts.
    panes.removeIf([](QWidget* pane) { return !pane->isVisibleTo(pane->window()); });
    if (panes.isEmpty())
        return;
    QWidget* focus = QApplication::focusWidget();
    // at ends as the last pane holding the focus, or -1 when none does.
    qsizetype at = -1;
    for (qsizetype i = 0; i < panes.size(); ++i)
        if (focus != nullptr && (focus == panes[i] || panes[i]->isAncestorOf(focus)))
            at = i;
    const qsizetype count = panes.size();
    // With no focused pane, forward goes to the first pane and backward to the last. Otherwise it
    // steps round: with 3 panes and at 2, forward gives (2+1)%3 = 0 and backward (2+2)%3 = 1.
    const qsizetype next =
        at < 0 ? (previous ? count - 1 : 0) : (at + (previous ? count - 1 : 1)) % count;
    panes[next]->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
}

bool CMainFrame::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab in a pane go round the panes as F6 does.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* pane : Panes()) {
        if (focus != nullptr && (focus == pane || pane->isAncestorOf(focus))) {
            // next is true for Tab, so its inverse is passed as previous.
            OnNextPane(!next);
            return true;
        }
    }
    // Focus outside the panes keeps the normal Tab order.
    return QMainWindow::focusNextPrevChild(next);
}

void CMainFrame::OnLeftPanel() {
    // Toggles from the current hidden state.
    m_wndLeftBar->setVisible(m_wndLeftBar->isHidden());
}

void CMainFrame::OnBottomPanel() {
    m_wndBottomBar->setVisible(m_wndBottomBar->isHidden());
}

void CMainFrame::toggleToolBars() {
    // Both toolbars take the main one's new state, so they never differ after a toggle.
    const bool show = m_wndToolBar->isHidden();
    m_wndToolBar->setVisible(show);
    m_wndToolBar2->setVisible(show);
}

void CMainFrame::SetWipeRunning(bool running, CChildFrame* source) {
    m_bWipeRunning = running;
    // The source is forgotten as soon as the wipe ends.
    m_pWipeSource = running ? source : nullptr;
}

bool CMainFrame::refuseClose() {
    AfxMessageBox(skarvel::LoadResString(res::IDS_WIPE_STILL_RUNNING), platform::PromptButtons::Ok,
                  platform::PromptIcon::Warning);
    // Always false, so callers can return the result as their refusal.
    return false;
}

bool CMainFrame::IsWipeRunning() const {
    // Also true while WipeSlot is busy, even if this frame was not told of the wipe.
    return m_bWipeRunning || WipeSlot::Busy();
}

bool CMainFrame::CanCloseChild(const CChildFrame* child) {
    // The window the wipe was started from; any window when that is not known.
    if (IsWipeRunning() && (m_pWipeSource.isNull() || child == m_pWipeSource.data()))
        return refuseClose();
    return true;
}

std::map<int, QWidget*> CMainFrame::barsById() const {
    // The four bars keyed by id; std::map keeps them in id order, which is the order saveBarState
    // files them.
    return {{kToolBarsId, m_wndToolBar},
            {kStatusBarId, statusBar()},
            {kLeftPanelId, m_wndLeftBar},
            {kBottomPanelId, m_wndBottomBar}};
}

bool CMainFrame::saveBarState(const QString& name) {
    std::vector<BarRecord> records;
    for (const auto& [id, bar] : barsById()) {
        BarRecord record;
        record.id = id;
        record.visible = !bar->isHidden();
        // Resizable panels store their dock bar and, when floating, their position. Toolbars are
        // filed as top and the status bar as bottom.
        if (auto* sizing = dynamic_cast<CResizableBar*>(bar)) {
            record.docking = sizing->DockBarId();
            if (sizing->isFloating())
                record.floatPos = sizing->pos();
        } else {
            record.docking =
                id == kStatusBarId ? CResizableBar::kDockBottom : CResizableBar::kDockTop;
        }
        records.push_back(record);
    }
    return SaveBarRecords(*m_pProfile, name, records);
}

void CMainFrame::loadBarState(const QString& name) {
    const std::map<int, QWidget*> bars = barsById();
    for (const BarRecord& record : LoadBarRecords(*m_pProfile, name)) {
        // Ids match by their low 16 bits; records for unknown bars are skipped.
        const auto found = bars.find(record.id & 0xFFFF);
        if (found == bars.end())
            continue;
        QWidget* bar = found->second;
        if (auto* sizing = dynamic_cast<CResizableBar*>(bar)) {
            if (record.docking == CResizableBar::kFloating) {
                // A place on a screen no longer there leaves the bar docked.
                if (QGuiApplication::screenAt(record.floatPos) != nullptr) {
                    sizing->setFloating(true);
                    sizing->move(record.floatPos);
                }
            } else if (sizing->isAreaAllowed(areaOf(record.docking))) {
                sizing->setFloating(false);
                addDockWidget(areaOf(record.docking), sizing);
            }
        }
        // Both toolbars follow the one toolbar record.
        if (record.id == kToolBarsId)
            m_wndToolBar2->setVisible(record.visible);
        bar->setVisible(record.visible);
    }
}

void CMainFrame::DestroyWindow() {
    // All writes are attempted even after one fails. Each panel files its own size under its name,
    // and both names receive the same full set of bar records.
    bool written = m_wndLeftBar->SaveState(*m_pProfile, kLeftBarState);
    written = saveBarState(kLeftBarState) && written;
    written = m_wndBottomBar->SaveState(*m_pProfile, kBottomBarState) && written;
    written = saveBarState(kBottomBarState) && written;
    int show = platform::kShowNormal;
    if (isMinimized())
        show = platform::kShowMinimized;
    else if (isMaximized())
        show = platform::kShowMaximized;
    written =
        m_pProfile->WriteProfileInt(QStringLiteral("MainWnd"), QStringLiteral("WndState"), show) &&
        written;
    // The window closes all the same; the panels open with their former sizes next time.
    if (!written)
        qWarning().noquote() << "The window layout could not be stored:" << m_pProfile->lastError();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (IsWipeRunning()) {
        // After the warning the close is ignored, and neither the layout nor the window state is
        // stored.
        refuseClose();
        event->ignore();
        return;
    }
    // The layout is stored only when Created() reports true.
    if (Created())
        DestroyWindow();
    QMainWindow::closeEvent(event);
}
