#pragma once
// The main window of the wiping program: menus, toolbars, status bar, the "Left Panel" with the
// folder tree, the "Bottom Panel" with the Output panel, and the browser windows.
//
// Built whole by the constructor (menu 129, accelerators 128, toolbars 128 and 184, the status
// panes, both panels with their stored sizes and the stored bar state, one browser window);
// Created() tells whether that worked and CreateError() says what failed. Closing the window
// stores both panels' sizes and the bar state ("LeftBarState", "BottomBarState") and the show
// state ("MainWnd"/"WndState").
//
// Commands: every menu entry, toolbar button and key of the same command id runs one handler.
// The frame handles the panel, toolbar and status bar toggles, Exit and New Window itself; the
// other parts of the program register theirs with SetCommandHandler. A command nobody handles
// is greyed. States (enabled, checked) and the status panes are refreshed at idle time.
//
// While a wipe runs (from the moment it claims the program's one wipe slot until its worker has
// ended, or as SetWipeRunning says) neither the main window nor the browser window the wipe was
// started from (every browser window, when that is not known) can be closed: the user is told
// so and the window stays.
//
// Threads: GUI thread.
#include <QKeySequence>
#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <vector>

namespace skarvel {
struct MenuEntry;
}

class CChildFrame;
class CFolderTreeDlg;
class COutputPanel;
class CResizableBar;
class CWipeEngine;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;

namespace platform {
class Profile;
}

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // engine: the application's engine, source of the default method's name (none: the status
    // pane shows the label alone). profile: none uses the program's profile file.
    explicit CMainFrame(QWidget* parent = nullptr, const CWipeEngine* engine = nullptr,
                        platform::Profile* profile = nullptr);
    ~CMainFrame() override;

    COutputPanel* GetOutputPanel() const { return m_pOutput; }
    CFolderTreeDlg* GetFolderTree() const { return m_pFolderTree; }
    // The active browser window; null when none is open.
    CChildFrame* MDIGetActive() const;

    bool Created() const { return m_strCreateError.isEmpty(); }
    QString CreateError() const { return m_strCreateError; }
    void SetEngine(const CWipeEngine* engine) { m_pEngine = engine; }

    struct CommandHandler {
        std::function<void()> run;
        // Empty: always enabled.
        std::function<bool()> enabled;
        // Empty: not a check item.
        std::function<bool()> checked;
    };
    void SetCommandHandler(int id, CommandHandler handler);
    // Runs the command's handler when it has one and it is enabled.
    void OnCommand(int id);
    // Every menu entry and toolbar button of the command.
    QList<QAction*> CommandActions(int id) const;

    // A new browser window, maximised, listing the folder selected in the folder tree.
    CChildFrame* OnFileNew();

    void OnLeftPanel();
    void OnBottomPanel();
    // F6 and Shift+F6: the keyboard focus goes to the next (previous) of the folder tree, the
    // active browser window's list and the Output panel, skipping hidden ones.
    void OnNextPane(bool previous = false);
    // The panes F6 and Tab move through, in that order.
    QList<QWidget*> Panes() const;
    CResizableBar* LeftBar() const { return m_wndLeftBar; }
    CResizableBar* BottomBar() const { return m_wndBottomBar; }

    // A wipe started from source (may be null) runs, or has ended.
    void SetWipeRunning(bool running, CChildFrame* source = nullptr);
    bool IsWipeRunning() const;
    // True when the window may close; otherwise the user has been told why not.
    bool CanCloseChild(const CChildFrame* child);

    // The idle-time refresh: command states, the method pane and the key indicators.
    void OnIdleUpdate();
    // The method pane's text: "Delete Type: " and the default method's name.
    QString DeleteTypeText() const;
    // Where the key indicators read the keyboard lights (tests).
    void SetLockKeyRoot(const QString& root) { m_strLedRoot = root; }

    // The bars the bar state records, by the id it files them under.
    static constexpr int kToolBarsId = 59392;
    static constexpr int kStatusBarId = 59393;
    static constexpr int kLeftPanelId = 32771;
    static constexpr int kBottomPanelId = 32772;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Tab and Shift+Tab in a pane go round the panes in the order F6 takes.
    bool focusNextPrevChild(bool next) override;

    COutputPanel* m_pOutput = nullptr;
    CFolderTreeDlg* m_pFolderTree = nullptr;

private:
    bool OnCreate();
    bool createToolBars();
    bool createStatusBar();
    void createMenus();
    void addMenuEntries(QMenu* menu, const std::vector<skarvel::MenuEntry>& entries,
                        std::size_t& next, int depth);
    QAction* newCommandAction(int id, const QString& text, QObject* parent);
    // Adds an action to the command's menu entries and buttons.
    void registerCommandAction(int id, QAction* action);
    void loadAccelerators();
    void DestroyWindow();
    bool saveBarState(const QString& name);
    void loadBarState(const QString& name);
    void toggleToolBars();
    std::map<int, QWidget*> barsById() const;
    bool refuseClose();

    platform::Profile* m_pProfile = nullptr;
    std::unique_ptr<platform::Profile> m_ownProfile;
    const CWipeEngine* m_pEngine = nullptr;
    QMdiArea* m_pMdiArea = nullptr;
    QToolBar* m_wndToolBar = nullptr;
    QToolBar* m_wndToolBar2 = nullptr;
    QMenu* m_menuViewOptions = nullptr;
    CResizableBar* m_wndLeftBar = nullptr;
    CResizableBar* m_wndBottomBar = nullptr;
    QLabel* m_paneDeleteType = nullptr;
    std::map<int, QLabel*> m_keyPanes;
    QTimer* m_idleTimer = nullptr;
    QString m_strLedRoot = QStringLiteral("/sys/class/leds");
    std::map<int, CommandHandler> m_handlers;
    std::multimap<int, QPointer<QAction>> m_actions;
    std::map<int, QKeySequence> m_accelerators;
    QString m_strCreateError;
    bool m_bWipeRunning = false;
    QPointer<CChildFrame> m_pWipeSource;
};
