#pragma once
// "Deletion Method Confirmation": the chosen method and every file and folder a wipe will
// destroy; OK confirms, anything else (Cancel, Escape, Enter: Cancel is the default button)
// refuses. When it opens it hands the list to the register of deleted files, whether or not the
// user then confirms. GUI thread.

#include <QStringList>
#include <cstdint>
#include "wiper/app/dialogs/CDialog.h"

class CWipeMethod;
class DeletedFilesRegister;
class QLabel;
class QListWidget;

class CMethodConfirmDlg : public CDialog {
public:
    // deleted receives the list when the dialog opens (none when null); not owned.
    explicit CMethodConfirmDlg(QWidget* parent = nullptr, DeletedFilesRegister* deleted = nullptr);

    // The method's name is shown; the size is accepted but not shown; the list (owned by the
    // caller) must stay valid while the dialog runs.
    void SetConfirmData(const CWipeMethod& method, std::uint64_t totalBytes,
                        const QStringList* paths);

protected:
private:
    void OnInitDialog() override;

    QListWidget* m_list;
    QLabel* m_methodName;
    const QStringList* m_paths = nullptr;
    DeletedFilesRegister* m_deleted;
};
