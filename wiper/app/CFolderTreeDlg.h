#pragma once
// The folder-tree pane of the "Left Panel": My Computer, the removable volumes and their folders.
// GUI thread.
#include <QString>
#include <QWidget>

class CMainFrame;

class CFolderTreeDlg : public QWidget {
public:
    CFolderTreeDlg(QWidget* parent, CMainFrame* frame) : QWidget(parent), m_pFrame(frame) {}
    // The file-system path of the selected node; empty for none or for a virtual folder.
    QString GetSelectedPath() const { return {}; }
    // Selects the child of the selected node whose path is folder joined with name.
    bool SelectChild(const QString& /*name*/, const QString& /*folder*/) { return false; }
    // Selects the parent of the selected node.
    bool GoUp() { return false; }
    bool CanGoUp() const { return false; }

protected:
    CMainFrame* m_pFrame;
};
