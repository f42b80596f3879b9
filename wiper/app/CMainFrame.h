#pragma once
// The main window of the wiping program: menus, toolbars, status bar, the "Left Panel" with the
// folder tree, the "Bottom Panel" with the Output panel, and the browser windows.
// GUI thread.
#include <QMainWindow>

class CChildFrame;
class CFolderTreeDlg;
class COutputPanel;

class CMainFrame : public QMainWindow {
public:
    explicit CMainFrame(QWidget* parent = nullptr) : QMainWindow(parent) {}
    COutputPanel* GetOutputPanel() const { return m_pOutput; }
    CFolderTreeDlg* GetFolderTree() const { return m_pFolderTree; }
    // The active browser window; null when none is open.
    CChildFrame* MDIGetActive() const { return nullptr; }

protected:
    COutputPanel* m_pOutput = nullptr;
    CFolderTreeDlg* m_pFolderTree = nullptr;
};
