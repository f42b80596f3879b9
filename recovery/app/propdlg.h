#pragma once
// The properties of one found file: its type, name, size and where it lies on the medium.

#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;

class TItemPropertiesDialog : public QDialog {
public:
    explicit TItemPropertiesDialog(QWidget* parent = nullptr);

    // Fields exchanged with the caller; sizes are 64-bit like the files'.
    QString Name;
    std::int64_t Size = 0;
    std::int32_t Cluster = 0;
    std::int64_t RawSector = 0;

    // Shows the fields (the cluster and raw-sector rows only when asked for). OK takes the
    // edits back into the fields (a text that is no number gives 0) and gives true; Cancel
    // leaves the fields as they were.
    bool Execute(bool showCluster, bool showRawSector);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLabel* icon_ = nullptr;
    QLabel* fileType_ = nullptr;
    QLineEdit* EditName = nullptr;
    QLineEdit* EditSize = nullptr;
    QLineEdit* EditCluster = nullptr;
    QLineEdit* EditRawSec = nullptr;
    QLabel* clusterLabel_ = nullptr;
    QLabel* rawSecLabel_ = nullptr;
};

inline TItemPropertiesDialog* ItemPropertiesDialog = nullptr;
