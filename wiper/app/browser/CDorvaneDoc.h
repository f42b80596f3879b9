#pragma once
// The document of one browser window: the folder it lists. Never saved or loaded.
// GUI thread.
#include <QObject>
#include <QString>

class CFolderTreeDlg;

class CDorvaneDoc : public QObject {
    Q_OBJECT
public:
    explicit CDorvaneDoc(QObject* parent = nullptr) : QObject(parent) {}

    // Stores the path and has every view of the document list it (pathChanged).
    void SetPath(const QString& path);
    QString GetPath() const { return m_strPath; }
    // Stores the text as the path; the title is always string 151, whatever the text was.
    void SetTitle(const QString& text);
    QString GetTitle() const { return m_strTitle; }
    // A new document lists the folder selected in the folder tree (none: an empty path).
    bool OnNewDocument(const CFolderTreeDlg* folderTree);

Q_SIGNALS:
    // The views relist the document's folder.
    void pathChanged(const QString& path);

private:
    QString m_strPath;
    QString m_strTitle;
};
