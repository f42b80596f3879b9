#pragma once
// The folder-tree pane of the "Left Panel": My Computer, the removable volumes and their folders.
// A selection change sets the browser's current folder: the Output panel's folder and the path
// of the active browser window's document; a virtual folder (My Computer) shows its shell-folder
// listing with an empty path instead; a link node shows the folder that holds the link. The same
// is announced by the signals, for windows that are not reached through the frame. The tree's
// volumes arrive after the pane is built (see CShellTreeCtrl); while My Computer is selected, the
// browser lists them anew as each listing arrives. Enter and Escape never close the pane.
// GUI thread.
#include "wiper/app/tree/CShellTreeCtrl.h"

#include <QString>
#include <QWidget>

class CMainFrame;

class CFolderTreeDlg : public QWidget {
    Q_OBJECT
public:
    // Builds the pane and fills its tree from the volumes (the machine's by default).
    CFolderTreeDlg(QWidget* parent, CMainFrame* frame, CShellTreeCtrl::VolumeSource volumes = {});
    // The file-system path of the selected node; empty for none or for a virtual folder.
    QString GetSelectedPath() const;
    // Selects the child of the selected node whose path is folder joined with name; false when
    // there is none (a link is never selected this way: it is not entered).
    bool SelectChild(const QString& name, const QString& folder);
    // Selects the parent of the selected node; true when the browser now shows a folder that has
    // a parent itself, or a virtual folder.
    bool GoUp();
    // Whether the selected node has a parent to go up to.
    bool CanGoUp() const;

    // The tree; the view reaches its nodes and item data, and RefreshItem.
    CShellTreeCtrl m_wndTree;

Q_SIGNALS:
    // The browser's folder is now path (a file-system folder).
    void folderSelected(const QString& path);
    // The browser shows the virtual folder of item, with an empty document path.
    void shellFolderSelected(const ShellItemData* item);
    // The tree was double-clicked while no browser window is open: open one.
    void newWindowRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

    CMainFrame* m_pFrame;

private:
    void OnSelChanged();
    void OnTreeDblClk();
    // Tells the frame and the signal's receivers that the browser's folder is path.
    void ShowFolder(const QString& path);
    void ShowShellFolder(const ShellItemData* item);
    // Whether the frame has an active browser window.
    bool HasActiveChild() const;
};
