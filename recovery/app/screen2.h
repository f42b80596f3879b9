#pragma once
// The second wizard page: the list of devices, the checks of the device the user picks and of
// the work folder, and Start, which hands the device to the results window or writes a backup
// image of it.

#include <QWidget>
#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDevice;

class TFormScreen2 : public QWidget {
public:
    explicit TFormScreen2(QWidget* parent = nullptr);

    // The device accepted by checkDevice; null until one is accepted.
    TDevice* SelectedDevice = nullptr;

    // Whether a folder lies on a device (the work folder must not). Tests replace it.
    std::function<bool(const QString& folder, const TDevice& device)> FolderOnDevice;

    // Lists the devices of the results window's device list, in list order.
    void showDevices();
    // Checks the selected device and the work folder; accepts the device or clears the
    // selection.
    void checkDevice();
    // Writes an image of the selected device into a file the user names.
    void BackupMedia();

    void ListView1Click();
    void LbSpeedButtonStartClick();
    void LbSpeedButtonHelpClick();
    void FormActivate();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDevice* deviceOf(const QTreeWidgetItem* item) const;
    void refuseDevice();
    void refreshLine(QTreeWidgetItem* item);

    QTreeWidget* ElTree1 = nullptr;
    QPushButton* LbSpeedButtonStart = nullptr;
    bool activated_ = false;
    bool reclickPending_ = false;  // the mouse went down on the item selected already
};

inline TFormScreen2* FormScreen2 = nullptr;
