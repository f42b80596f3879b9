#pragma once
// The Output panel of the "Bottom Panel": the folder being browsed or the properties of the
// clicked item, then the lines the engine adds. One text column ("Output"), single selection.
//
// Threads: GUI thread, except AddLine, which the engine's file worker may call: the line is then
// handed to the GUI thread by a queued call, so that lines from one thread keep their order and
// the worker never waits for the GUI thread.
#include <QString>
#include <QWidget>
#include <cstdint>

class CMainFrame;
class QTreeWidget;

class COutputPanel : public QWidget {
public:
    // The panel shows the path selected in the frame's folder tree from the start; without a
    // frame (given, or found among the parents) it starts with an empty path.
    explicit COutputPanel(QWidget* parent = nullptr, CMainFrame* frame = nullptr);

    // Replaces the list with the path header and remembers the path.
    void SetFolder(const QString& path);
    // Replaces the list with the properties of the item of the current folder, or of the item
    // at a full path (a volume of My Computer); an item whose status cannot be read leaves the
    // list empty, and a time the item does not keep (a FAT volume's root keeps none) has no row.
    void ShowProperties(const QString& item);
    // Adds a line after the header or the properties. Any thread.
    void AddLine(const QString& line);

    // The list control (id 1001).
    QTreeWidget* list() const { return m_list; }
    const QString& path() const { return m_strPath; }

private:
    void OnInitDialog(CMainFrame* frame);
    void InsertLine(const QString& line);
    void ResetRows();

    QTreeWidget* m_list;
    // One less than the index at which the next added line goes.
    std::int32_t m_nRow = 8;
    QString m_strPath;
};

// The size row of a file of this many bytes: bytes below 1 KB, kilobytes with two decimals
// below 1 MB, else megabytes with two decimals from the whole kilobytes.
QString OutputSizeText(std::uint64_t bytes);
