#pragma once
// The drive dialog: lists the media of the device list with an icon, keeps the list fresh while
// it is open (a detection every 2.1 s), hands the clicked medium to the application controller
// at once and answers whether the user chose one with OK. Lives for one choice. Main thread
// only.

#include "mac/app/DriveWindow.h"

#include <QPixmap>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class KEPController;
class QTimer;
namespace mac {
class GDeviceList;
class GStorageDevice;
}  // namespace mac

class DriveController {
public:
    static constexpr int kRefreshMilliseconds = 2100;

    // Keeps the controller and its device list, detects the media once, builds and translates
    // the dialog and loads the two icons.
    explicit DriveController(KEPController* control);
    ~DriveController();
    DriveController(const DriveController&) = delete;
    DriveController& operator=(const DriveController&) = delete;

    // Runs the dialog modally; true when it ended with OK.
    bool execute();

    // The table's data: one row per device; the name in the column "text", the icon in the
    // other; nothing for a row without device.
    int numberOfRowsInTableView() const;
    QVariant objectValueForTableColumn(const QString& identifier, int row) const;
    // What the name column shows of a row: the name, and below it the size and what the medium
    // is (node, image file, label, mount point); empty for a row without device.
    QString rowText(int row) const;

    void tableClick();
    void okClick();
    void windowShouldClose();
    void getHelpClick();
    // Detects the media again and reloads the table.
    void timerProc();

    DriveWindow* window() const { return window_.get(); }
    // The refresh timer while the dialog runs, else nullptr.
    const QTimer* refreshTimer() const { return myTimer.get(); }

    KEPController* KEPControl;

private:
    mac::GDeviceList* devList;
    QPixmap imgCD;
    QPixmap imgOther;
    std::unique_ptr<QTimer> myTimer;
    std::unique_ptr<DriveWindow> window_;
    bool result = false;
    // The medium the selection stands for, by its block device number as the kernel knows it
    // (by its path only where it has none), so that a reload keeps it selected.
    struct Medium {
        bool chosen = false;
        std::optional<std::pair<unsigned, unsigned>> number;
        std::string path;
    };
    Medium selected_;
    static Medium mediumOf(const mac::GStorageDevice& device);
    static bool sameMedium(const Medium& a, const Medium& b);

    void reloadData();
    void showSelection(int row);
};
