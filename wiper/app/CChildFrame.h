#pragma once
// One browser window inside the main frame, always maximised: its document and its view.
// GUI thread.
#include <QWidget>

class CDorvaneDoc;
class CDorvaneView;
struct ShellItemData;

class CChildFrame : public QWidget {
public:
    explicit CChildFrame(QWidget* parent = nullptr) : QWidget(parent) {}
    CDorvaneView* GetActiveView() const { return m_pView; }
    CDorvaneDoc* GetActiveDocument() const { return m_pDoc; }
    // Relists the view.
    void RefreshView() {}
    // Lists the document's folder, then the virtual folder of the node.
    bool ShowTreeFolder(const ShellItemData* /*item*/) { return false; }

protected:
    CDorvaneDoc* m_pDoc = nullptr;
    CDorvaneView* m_pView = nullptr;
};
