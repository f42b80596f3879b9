#pragma once
// The document of one browser window: the folder it lists. Never saved or loaded.
// GUI thread.
#include <QObject>
#include <QString>

class CDorvaneDoc : public QObject {
public:
    void SetPath(const QString& path) { m_strPath = path; }
    QString GetPath() const { return m_strPath; }

private:
    QString m_strPath;
};
