#pragma once
// The scan window's controller. The application controller creates it at start; it owns the
// signature database and the detectors for the whole run, and runs the recovery of the
// current device into the destination folder of the options.
//
// The scan runs on the main thread as a timer-driven step inside a session of its own: one
// run of sectors per turn, so the window stays live and Cancel is seen after the current run.
// While the session runs, the other windows of the program take no input. The session begins
// with the checks of the destination folder and holds the pictures of the found files; both are
// made on threads of their own and hand their answers back into the session.

#include "platform/devices/MediumIdentity.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

class KEPController;
class MainWindow;
class MPEGDet;
class OptionsController;
class QEventLoop;
class TFileSigDataBase;
class TImageDetection;
namespace mac {
class GCustomDevice;
}

class MainController {
public:
    // Builds and translates the window and loads the signature database of the program.
    explicit MainController(KEPController* control);
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // Shows the scan window for the application controller's current device.
    void show();
    // Scans the current device into the destination folder of the options. Returns when the
    // scan has ended.
    void StartScan();

    // Actions of the window.
    void cancelScan();
    void rescanClick();
    void openFolderClick();
    void exitClick();
    void helpClick();
    void matrixClick(int index);

    void showScanErrorAlert();

    // Delegate answers: false refuses.
    bool windowShouldClose();
    bool applicationShouldTerminate();
    void windowWillClose();
    void windowDidResize();

    // Thumbnails. At most kMaxThumbnailPictures cells (the newest) hold a picture of their
    // file's content; the others show their type's icon, one shared icon per type.
    static constexpr std::size_t kMaxThumbnailPictures = 500;
    // Shows the found file's cell with its type's icon; with contentPreview a picture of its
    // content replaces it when that has been made (on a thread of its own, one after another).
    void addThumbnail(int index, bool contentPreview);
    void clearThumbnails();
    void adjustMatrix();
    // Columns of the thumbnail matrix: whole cell widths of its view, at least 1.
    int columns() const;

    bool scanning() const { return bScanning; }
    // Full path of every file recovered in the last scan, in order of detection.
    const QStringList& fileList() const { return filelist; }
    TFileSigDataBase& signatureDatabase() { return *filesigdb; }
    MainWindow* window() const { return window_.get(); }

    KEPController* KEPControl;

    // Whether a folder lies on the scanned medium; the platform's check unless a test puts
    // another in. It runs on a thread of its own.
    using DestinationCheck = std::function<bool(const TMediumIdentity&, const QString&)>;
    void setDestinationCheck(DestinationCheck check) { destinationCheck_ = std::move(check); }
    // What makes the picture of a file for its cell (ContentThumbnail unless a test puts
    // another in). It runs on a thread of its own; stop turns true when the user cancels.
    using ThumbnailMaker = std::function<QImage(const QString& path, QSize size,
                                                const std::function<bool()>& stop, QString& why)>;
    void setThumbnailMaker(ThumbnailMaker maker) { thumbnailMaker_ = std::move(maker); }

private:
    void endScan();
    // Makes the next picture asked for, unless one is being made.
    void makeNextPicture();
    // A picture made for the cell of the file at index (when that is still the file shown there).
    void showPicture(int index, const QString& path, const QImage& cellPicture);
    // The scan's session ends once the pictures asked for are made.
    void endPictures(QEventLoop& session);
    // No more pictures are begun; the one being made is told to stop.
    void stopPictures();
    // The icon the desktop shows for the file's type; null when there is none.
    static QImage iconImage(const QString& path);
    QIcon typeIcon(const QString& path);
    // An image scaled into a cell, centred on a transparent ground.
    static QImage cellImage(const QImage& image);

    bool bStopScan = false;
    bool bScanning = false;
    std::unique_ptr<TFileSigDataBase> filesigdb;
    QStringList filelist;
    std::unique_ptr<MPEGDet> mpegdet;
    std::unique_ptr<TImageDetection> imgdet;
    mac::GCustomDevice* dev = nullptr;
    OptionsController* optionsWindow;
    std::unique_ptr<MainWindow> window_;
    QEventLoop* session_ = nullptr;    // the scan's session while it runs
    std::deque<int> pictureCells_;     // cells holding a picture, oldest first
    QHash<QString, QIcon> typeIcons_;  // by upper-case extension
    DestinationCheck destinationCheck_ = FolderOnMedium;
    ThumbnailMaker thumbnailMaker_;
    // The pictures still to make (cell index and file), the one being made, and what runs when
    // none is left.
    std::deque<std::pair<int, QString>> pendingPictures_;
    bool pictureRunning_ = false;
    std::shared_ptr<std::atomic<bool>> pictureStop_;  // set by Cancel while a picture is made
    std::function<void()> picturesEnded_;
    QObject pictureJobs_;  // what the pictures hand back goes nowhere once the window is gone
};
