#pragma once
// One browser window inside the main frame, always maximised: its document and its view.
// Closing it while a wipe started from it runs is refused (the main frame tells the user).
//
// GUI thread.
#include <QMdiSubWindow>

class CDorvaneDoc;
class CDorvaneView;
class CMainFrame;
struct ShellItemData;

class CChildFrame : public QMdiSubWindow {
public:
    explicit CChildFrame(QWidget* parent = nullptr, CMainFrame* frame = nullptr);
    CDorvaneView* GetActiveView() const { return m_pView; }
    CDorvaneDoc* GetActiveDocument() const { return m_pDoc; }
    // Relists the view.
    void RefreshView();
    // Lists the document's folder, then the virtual folder of the node.
    bool ShowTreeFolder(const ShellItemData* item);
    // Shows the window maximised and makes it the active one.
    void ActivateFrame();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

    CDorvaneDoc* m_pDoc = nullptr;
    CDorvaneView* m_pView = nullptr;

private:
    CMainFrame* m_pFrame;
};
