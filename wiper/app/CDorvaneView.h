#pragma once
// The browser view: the files and folders of the current folder of a removable volume.
// GUI thread.
#include <QStringList>
#include <QWidget>

struct ShellItemData;

class CDorvaneView : public QWidget {
public:
    explicit CDorvaneView(QWidget* parent = nullptr) : QWidget(parent) {}
    void ListFolder(const QString& /*path*/) {}
    bool ListShellFolder(const ShellItemData* /*item*/) { return false; }
    void OnRefresh() {}
    void EnableWipeCommands(bool enable) { m_bWipeEnabled = enable; }
    // Fills m_arrSelection with the full paths of the selected items.
    bool CollectSelection() { return false; }

    QStringList m_arrSelection;
    bool m_bWipeEnabled = true;
    bool m_bDesktopMode = false;
};
