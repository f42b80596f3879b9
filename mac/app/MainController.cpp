/*
 * Shows the results of a scan and runs the scan itself. The constructor loads the file-signature
 * database once. StartScan runs a whole scan inside a nested event loop (the session): it checks
 * the destination off the GUI thread, opens the device, steps a ScanLoop one run of sectors per
 * timer turn, then shows the result alerts. Recovered files fill the matrix at once with type
 * icons, and content pictures are made one at a time on a worker thread from a queue. The scan
 * turn and the picture queue hand control to each other through picturesEnded_, and session_ lets
 * cancelScan end the session from a click. The application controller supplies the chosen device,
 * the scan type and the options.
 */
#include "mac/app/MainController.h"

#include "carving/filsigdb.h"
#include "carving/imagedet.h"
#include "mac/app/ContentThumbnail.h"
#include "mac/app/KEPController.h"
#include "mac/app/MainWindow.h"
#include "mac/app/MediumSizeText.h"
#include "mac/app/MyApp.h"
#include "mac/app/OptionsController.h"
#include "mac/app/TranslateStrings.h"
#include "mac/engine/AlertPanel.h"
#include "mac/engine/GStorageDevice.h"
#include "mac/engine/Lang.h"
#include "mac/engine/MPEGDet.h"
#include "mac/engine/MacDetection.h"
#include "mac/engine/MacLog.h"
#include "mac/engine/OptionValues.h"
#include "mac/engine/ScanLoop.h"
#include "platform/base/LogSink.h"
#include "platform/base/PathText.h"
#include "platform/base/ProgramPaths.h"
#include "platform/desktop/Prompt.h"
#include "platform/desktop/SafeOpen.h"
#include "platform/desktop/Shell.h"
#include "platform/devices/MediumIdentity.h"
#include "platform/qt/OffGuiThread.h"

#include <cxxabi.h>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <functional>
#include <typeinfo>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Put into the result alerts as their %1.
const QString kProductName = QStringLiteral("Tembrix");

// The database's load lines go to the program's log (not the recovery program's trace of each
// record), its failures into alerts.
class MacLogLines final : public platform::LogSink {
public:
    // Always on, so the database's lines reach write and are filtered there rather than by the
    // sink's owner.
    bool enabled() const override { return true; }
    void write(const QString& line) override {
        // Only lines that begin with one of these three prefixes are logged, and each line at most
        // once; every other line is dropped.
        for (const char* loadLine : {"Filesigdb: ", "hdr ok", "filsigdb item count: "})
            if (line.startsWith(QLatin1String(loadLine))) {
                MacLog(line);
                return;
            }
    }
};

// During a scan every line of the shared libraries (photo finishing, compound-document
// typing) goes to the program's log.
class ScanLogLines final : public platform::LogSink {
public:
    // Unlike MacLogLines, nothing is filtered: this sink is active only from the first scan run to
    // the end of StartScan.
    bool enabled() const override { return true; }
    void write(const QString& line) override { MacLog(line); }
};

// The medium a device node or image file is, by its path; empty when it cannot be reached.
std::optional<TMediumIdentity> mediumOfPath(const std::string& path) {
    // O_PATH yields a descriptor that names the node without opening it for reading or writing, so
    // finding the medium does not touch the data; an empty or unreachable path gives nullopt.
    const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The descriptor is closed whatever the identity lookup returned, before the identity goes
    // back to the caller.
    auto identity = MediumIdentityOfDescriptor(fd);
    ::close(fd);
    return identity;
}

// Shared by both destination checks in StartScan, the one by path and the one by the opened
// descriptor.
void destinationOnMediumAlert(const QString& folder) {
    RunAlertPanel({MacText("Destination folder on the scanned media"),
                   MacText("The destination folder '%1' lies on the media being scanned. "
                           "Recovering into it would overwrite the images and files being "
                           "searched for. Please click 'Options...' button and choose a "
                           "destination folder on another drive.")
                       .arg(folder),
                   {MacText("OK")}});
}

// The class name of an exception as written in the source ("std::bad_alloc").
QString exceptionName(const std::exception& e) {
    // __cxa_demangle mallocs its result, hence the free deleter; status is 0 only on success, and
    // otherwise the raw name from typeid is shown.
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status), &std::free);
    return QString::fromLatin1(status == 0 && name ? name.get() : typeid(e).name());
}

// While a scan runs, every other window of the program takes no input.
class OtherWindowsDisabled {
public:
    // Only windows that are enabled now are disabled and remembered, so a window that was already
    // disabled stays disabled afterwards.
    explicit OtherWindowsDisabled(QWidget* scanWindow) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != scanWindow && w->isEnabled()) {
                w->setEnabled(false);
                // QPointer is held so that a window deleted during the scan becomes null instead
                // of dangling.
                disabled_.emplace_back(w);
            }
    }
    ~OtherWindowsDisabled() {
        // Runs when the session's block ends, so the other windows take input again before the
        // result alerts appear.
        for (const QPointer<QWidget>& w : disabled_)
            if (w)
                w->setEnabled(true);
    }
    // Copying would restore the same windows twice.
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    std::vector<QPointer<QWidget>> disabled_;
};

}  // namespace

// The options controller is fetched once here, so the application controller must have made it
// before this; with a null control, options stay null and StartScan returns before scanning.
MainController::MainController(KEPController* control)
    : KEPControl(control),
      filesigdb(std::make_unique<TFileSigDataBase>(MacSignatureDatabaseRules())),
      mpegdet(std::make_unique<MPEGDet>()),
      imgdet(std::make_unique<TImageDetection>(TImageDetection::Translate{},
                                               MacImageDetectionRules())),
      optionsWindow(control ? control->getOptionsController() : nullptr),
      window_(std::make_unique<MainWindow>()),
      thumbnailMaker_(ContentThumbnail) {
    // Applies the program's strings table to the freshly built window before anything is shown.
    translateStrings(window_.get());
    bScanning = false;
    MacLog(QStringLiteral("Loading file signature database..."));
    {
        // The log sink and the prompt handler apply only inside this block, while the database
        // loads; prompts raised there become single-button alerts that always answer Ok.
        MacLogLines lines;
        platform::ScopedLogSink log(&lines);
        platform::ScopedPromptHandler alerts([](const platform::PromptRequest& r) {
            RunAlertPanel({r.caption, r.text, {QStringLiteral("OK")}});
            return platform::PromptResult::Ok;
        });
        // The database file is looked for in the program's folder.
        filesigdb->fileName =
            QString::fromStdString(platform::programFolder()) + QStringLiteral("filsigdm.dat");
        // A database that cannot be loaded leaves the program without its file types, not
        // ended: the photo and video scans need none of it.
        try {
            // The index is built only after a reload that reports success.
            if (filesigdb->reload())
                filesigdb->buildIndex();
        } catch (const std::exception& e) {
            MyApp::reportException(exceptionName(e), QString::fromLocal8Bit(e.what()));
            // A freshly made database with the same rules replaces the one whose load threw, so no
            // half-loaded state reaches a scan.
            filesigdb = std::make_unique<TFileSigDataBase>(MacSignatureDatabaseRules());
        }
    }

    MainWindow* w = window_.get();
    // Each button calls back into this controller; the window must not outlive it (see the
    // destructor).
    QObject::connect(w->oCancelScan, &QPushButton::clicked, [this] { cancelScan(); });
    QObject::connect(w->oRescan, &QPushButton::clicked, [this] { rescanClick(); });
    QObject::connect(w->openFolder, &QPushButton::clicked, [this] { openFolderClick(); });
    QObject::connect(w->exit, &QPushButton::clicked, [this] { exitClick(); });
    QObject::connect(w->help, &QPushButton::clicked, [this] { helpClick(); });
    QObject::connect(w->oMatrix, &QListWidget::itemClicked,
                     [this, w](QListWidgetItem* item) { matrixClick(w->oMatrix->row(item)); });
    // The result decides whether the window really closes: false keeps it open during a scan.
    w->onClose = [this] { return windowShouldClose(); };
    w->onResize = [this] { windowDidResize(); };
}

MainController::~MainController() {
    // The window is destroyed after this body; clearing its callbacks stops a close or resize
    // during teardown from calling into a controller being destroyed.
    window_->onClose = nullptr;
    window_->onResize = nullptr;
}

void MainController::show() {
    MacLog(QStringLiteral("show MainController"));
    window_->show();
    window_->raise();
    window_->activateWindow();
    window_->oCancelScan->setEnabled(false);
    // Read again on each show, so the window describes whichever device was chosen last.
    dev = KEPControl ? KEPControl->getCurrDevice() : nullptr;
    if (dev) {
        window_->oDrive->setText(QString::fromStdString(dev->name()));
        window_->oBytesPerSector->setText(QString::number(dev->grossBytesPerSector()));
        // Floats in MiB: 1,000,000 sectors of 512 bytes give 512,000,000 / 1,048,576 ≈ 488.28. The
        // size uses bytesPerSector, while the sector field shows grossBytesPerSector.
        const float megabytes = static_cast<float>(dev->totalSec()) *
                                static_cast<float>(dev->bytesPerSector()) / 1024.0f / 1024.0f;
        window_->oTotalSize->setText(MegabytesText(megabytes));
    }
    MacLog(QStringLiteral("MainController Ready - waiting for user activity"));
}

// Blocks the caller until the scan and its alerts are done: the session's exec runs the event loop
// meanwhile.
void MainController::StartScan() {
    MacLog(QString());
    MacLog(QStringLiteral("User selected Start"));
    filelist.clear();
    MacLog(QStringLiteral("Filelist cleared"));
    clearThumbnails();
    MacLog(QStringLiteral("Thumbnails cleared"));
    window_->oFilesRecovered->setText(QStringLiteral("0"));
    window_->oErrors->setText(QStringLiteral("0"));
    // A click while a session runs starts no second scan.
    if (bScanning)
        return;
    // The device shown; the application controller holds it (a later detection replaces the
    // device list's objects, never the chosen one).
    dev = KEPControl ? KEPControl->getCurrDevice() : nullptr;
    if (!dev || !optionsWindow)
        return;

    MacLog(QStringLiteral("Drive selected: %1").arg(QString::fromStdString(dev->name())));
    // Without a GStorageDevice there is no node path or descriptor; mediumOfPath on the empty path
    // then finds nothing, and the folder check passes with no medium.
    auto* storage = dynamic_cast<mac::GStorageDevice*>(dev);
    const std::string nodePath = storage ? storage->filePath() : std::string();
    MacLog(QStringLiteral("Drive BSD device path: %1").arg(QString::fromStdString(nodePath)));
    MacLog(QStringLiteral("BytesPerSector: %1, TotalSec: %2, type: %3")
               .arg(dev->bytesPerSector())
               .arg(dev->totalSec())
               .arg(dev->type()));

    // The options are copied once: changing them during the scan does not affect this run.
    ScanSettings settings;
    settings.scanType = KEPControl->getScanType();
    settings.destination = optionsWindow->destination();
    settings.prefix = optionsWindow->fileNamePrefix();
    settings.fileType = optionsWindow->fileType();
    settings.searchOnly = optionsWindow->searchOnlyFlag();
    settings.maxFileSizeFlag = optionsWindow->maxFileSizeFlag();
    settings.maxFileSize = optionsWindow->maxFileSize();
    settings.secAtOnce = optionsWindow->secAtOnce();
    settings.retryCount = optionsWindow->retryCount();
    settings.detectOLE = optionsWindow->detectOLE();
    settings.thumbnails = optionsWindow->thumbnails();
    const QString folder = settings.destination;
    MacLog(QStringLiteral("Checking destination folder: %1").arg(folder));

    // The scan's modal session: while it runs the other windows of the program take no input.
    // It begins with the checks that nothing is written onto the medium being recovered, not
    // even the destination folder. A check reads the kernel's tables and may stat files of FUSE
    // file systems, whose daemons can take seconds to answer: it runs on a thread of its own and
    // hands its answer back into the session, while the window stays live and Cancel is noted.
    // Then one run of sectors is read per turn; the pictures of the files a run finished are
    // made on a thread of their own before the next run (see addThumbnail), and the session
    // ends when the scan and its pictures are done, or when Cancel or a failure has stopped
    // them.
    enum class Phase { FolderCheck, DeviceCheck, Scanning };
    // The phase and these flags record why the session ended; they are read only after exec
    // returns.
    Phase phase = Phase::FolderCheck;
    bool onMedium = false;
    bool noFolder = false;
    bool openFailed = false;
    bool failed = false;
    bool finished = false;
    std::exception_ptr checkFailure;
    // Cleared before the session so that a Cancel from the previous scan does not stop this one.
    bStopScan = false;
    bScanning = true;
    window_->oRescan->setEnabled(false);
    window_->oCancelScan->setEnabled(true);

    MainWindow* w = window_.get();
    ScanEvents events;
    events.recoveredChanged = [w](int n) { w->oFilesRecovered->setText(QString::number(n)); };
    events.errorsChanged = [w](int n) { w->oErrors->setText(QString::number(n)); };
    events.progress = [w](int percent, std::uint64_t done) {
        w->oProgress->setValue(percent);
        w->oCurrSec->setText(QString::number(done));
    };
    events.firstReadError = [this] { showScanErrorAlert(); };
    // Null until beginScan emplaces the loop; fileFinished fires only from loop calls, which all
    // come after that.
    const ScanLoop* running = nullptr;
    events.fileFinished = [this, &running](int index, bool content) {
        // The list is refreshed before addThumbnail, which checks the index against it.
        filelist = running->fileList();
        addThumbnail(index, content);
    };
    // Called for the first failed write only; later failures are counted and reported after the
    // scan.
    events.firstWriteError = [](const QString& path, const QString& reason, bool cut) {
        RunAlertPanel({MacText("Error writing recovered file"),
                       (cut ? MacText("The recovered file '%1' could not be written whole: %2. "
                                      "What was written is kept, cut short, and the scan goes "
                                      "on. Please check the free space and the rights of the "
                                      "destination folder.")
                            : MacText("The recovered file '%1' could not be written: %2. The "
                                      "file was removed and the scan goes on. Please check the "
                                      "free space and the rights of the destination folder."))
                           .arg(path, reason),
                       {MacText("OK")}});
    };
    // Declared outside the session's block so the loop's counts and file list can be read after
    // the session, and so the scan's log routing lasts until StartScan returns.
    std::optional<ScanLoop> loop;
    ScanLogLines scanLog;
    std::optional<platform::ScopedLogSink> routeLog;
    {
        // Lives exactly as long as the session's block.
        OtherWindowsDisabled modal(window_.get());
        QEventLoop session;
        // Lets cancelScan end this session; reset after exec so a click between scans finds no
        // session.
        session_ = &session;
        // What the checks hand back goes nowhere once the session has ended.
        QObject checks;
        const auto checkDestination = [&](const std::optional<TMediumIdentity>& medium,
                                          std::function<void(bool on)> then) {
            // The callback is queued rather than called directly: an exit before session.exec has
            // begun would be lost, and the session would never end.
            if (!medium) {
                // Nothing to look at; the answer still comes within the session.
                QTimer::singleShot(0, &checks, [then] { then(false); });
                return;
            }
            // The worker gets copies of the check, the medium and the folder, and reads no member
            // of this controller.
            const DestinationCheck check = destinationCheck_;
            platform::StartOffGuiThread<bool>(
                &checks, [check, medium = *medium, folder] { return check(medium, folder); },
                [&session, &checkFailure, then](bool on, std::exception_ptr failure) {
                    // A thrown check ends the session with code 1; the exception is rethrown after
                    // the session, where the phase shows what must be undone.
                    if (failure) {
                        checkFailure = failure;
                        session.exit(1);
                        return;
                    }
                    then(on);
                });
        };
        // A zero-interval single-shot timer, so that each run is a separate event and clicks such
        // as Cancel are handled between runs.
        QTimer turn;
        turn.setSingleShot(true);
        turn.setInterval(0);
        QObject::connect(&turn, &QTimer::timeout, [&] {
            bool more = false;
            try {
                // step reports whether sectors remain to be read.
                more = loop->step();
                filelist = loop->fileList();
            } catch (const std::exception& e) {
                const QString name = exceptionName(e);
                const QString reason = QString::fromLocal8Bit(e.what());
                MacLog(
                    QStringLiteral("Exception during Scanning! %1 Reason: %2").arg(name, reason));
                RunAlertPanel({QStringLiteral("Exception during Scanning: %1").arg(name),
                               QStringLiteral("Reason: %1").arg(reason),
                               {QStringLiteral("OK")}});
                // After a throw the loop is abandoned, not finished: finishScan is skipped later
                // for a failed scan.
                loop->abandon();
                failed = true;
            }
            // Queued pictures are dropped and the running one is told to stop; the session ends
            // when that one returns.
            if (failed) {
                stopPictures();
                endPictures(session);
                return;
            }
            // End of the medium: finishScan closes the last file, whose picture may be queued, and
            // the session waits for the pictures.
            if (!more) {
                MacLog(
                    QStringLiteral("Scanning end - closing last file and creating thumbnail..."));
                loop->finishScan();
                filelist = loop->fileList();
                finished = true;
                endPictures(session);
                return;
            }
            // No further run after Cancel; cancelScan ends the session itself.
            if (bStopScan)
                return;
            // The next run waits for the pictures of the files this one finished.
            if (pictureRunning_ || !pendingPictures_.empty())
                picturesEnded_ = [&turn] { turn.start(); };
            else
                turn.start();
        });
        // Reached only after both destination checks said the folder is not on the medium.
        const auto beginScan = [&] {
            phase = Phase::Scanning;
            MacLog(QStringLiteral("Beginning scan... (RetryCount: %1, SectorsAtOnce: %2)")
                       .arg(settings.retryCount)
                       .arg(settings.secAtOnce));
            // Stored false before the first run and true in endScan, so a scan that never reaches
            // endScan leaves it false.
            if (!WriteDidFinishScanning(optionsWindow->userDefaults(), false))
                MacLog(QStringLiteral("Cannot store DidFinishScanning: %1")
                           .arg(optionsWindow->userDefaults().lastError()));
            // events is moved in here; its callbacks now belong to the loop.
            loop.emplace(*dev, ScanDetectors{*filesigdb, *imgdet, *mpegdet}, settings,
                         std::move(events));
            running = &*loop;
            // From here to the end of StartScan every shared-library line goes to the program's
            // log.
            routeLog.emplace(&scanLog);
            turn.start();
        };
        const auto openDevice = [&] {
            phase = Phase::DeviceCheck;
            window_->oFolder->setText(folder);
            MacLog(QStringLiteral("Opening device..."));
            if (!dev->openDevice(false, true)) {
                // The error of the open itself: what ran after it may have changed errno.
                const int error = storage ? storage->lastErrno() : errno;
                MacLog(QStringLiteral("Error opening device: %1").arg(error));
                if (storage && !storage->lastError().empty())
                    MacLog(QString::fromStdString(storage->lastError()));
                openFailed = true;
                session.exit(0);
                return;
            }
            // The second check uses the opened descriptor, so it judges the medium that was
            // actually opened, not what the path named earlier.
            checkDestination(
                storage ? MediumIdentityOfDescriptor(storage->fileDescriptor()) : std::nullopt,
                [&](bool on) {
                    if (on) {
                        onMedium = true;
                        session.exit(0);
                        return;
                    }
                    beginScan();
                });
        };
        // The first check runs by path, before the folder is created or the device opened, so a
        // refused scan writes nothing anywhere.
        checkDestination(mediumOfPath(nodePath), [&](bool on) {
            if (on) {
                MacLog(
                    QStringLiteral("Destination folder lies on the scanned media: %1").arg(folder));
                onMedium = true;
                session.exit(0);
                return;
            }
            // A Cancel during the check ends the session while the phase is still FolderCheck.
            if (bStopScan) {
                session.exit(1);
                return;
            }
            // QDir::mkdir makes one level only, so a missing parent leaves no folder and noFolder
            // is set; an empty folder name always ends here.
            if (!QFileInfo(folder).isDir())
                QDir().mkdir(folder);
            if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
                noFolder = true;
                session.exit(0);
                return;
            }
            openDevice();
        });
        // Returns when an exit above is called, by a check, a failure, the end of the pictures or
        // cancelScan.
        session.exec();
        session_ = nullptr;
        // No step may run after the session has ended.
        turn.stop();
    }
    // The hook may capture the session or the turn timer, both destroyed at the end of the block.
    picturesEnded_ = nullptr;

    // The phase tells what exists: after FolderCheck nothing was opened, after DeviceCheck an open
    // was tried, and after Scanning the loop exists.
    if (phase == Phase::FolderCheck) {
        // Nothing was made or opened.
        bScanning = false;
        window_->oRescan->setEnabled(true);
        window_->oCancelScan->setEnabled(false);
        if (checkFailure)
            std::rethrow_exception(checkFailure);  // as if the check had run here
        if (onMedium) {
            destinationOnMediumAlert(folder);
        } else if (noFolder) {
            RunAlertPanel({MacText("Error creating destination folder"),
                           MacText("Could not create destination folder '%1' for the media to "
                                   "be recovered. Please click 'Options...' button and check "
                                   "your destination folder settings.")
                               .arg(folder),
                           {MacText("OK")}});
        } else {
            // Cancelled (or the window closed) while the destination was checked.
            MacLog(QStringLiteral("Scan was canceled by user"));
            bStopScan = false;
        }
        return;
    }
    // The open either failed, with no device to close, or succeeded, and then the device is closed
    // on every path below.
    if (phase == Phase::DeviceCheck) {
        if (openFailed) {
            showScanErrorAlert();
        } else {
            dev->closeDevice();
            if (checkFailure) {
                // Buttons and the stored flag are restored before the exception leaves StartScan.
                endScan();
                std::rethrow_exception(checkFailure);
            }
            if (onMedium)
                destinationOnMediumAlert(folder);
            else
                MacLog(QStringLiteral("Scan was canceled by user"));
        }
        endScan();
        return;
    }

    // The session ended before the medium's end, by Cancel or by a failure.
    if (!finished)
        MacLog(QStringLiteral("Scanning end - closing last file and creating thumbnail..."));
    dev->closeDevice();
    // Neither an abandoned loop nor one already finished is finished again.
    if (!failed && !finished)
        loop->finishScan();
    filelist = loop->fileList();

    // After an exception the exception alert has told what happened; a result alert would
    // count files the scan may not have finished.
    if (!failed) {
        const QStringList ok{MacText("OK")};
        // A Cancel after the whole medium was searched (while the last pictures were made)
        // cancelled nothing of the search.
        if (bStopScan && !finished) {
            MacLog(QStringLiteral("Scan was canceled by user"));
            RunAlertPanel({MacText("Scan Cancelled"),
                           MacText("%1 was in the process of searching for recoverable images "
                                   "and files. Since the scan was terminated by the user the "
                                   "entire drive was not searched, there may be additional "
                                   "images or files available for recovery.")
                               .arg(kProductName),
                           ok, AlertStyle::Informational});
        } else if (loop->recovered() == 0) {
            MacLog(QStringLiteral("San completed normally"));
            RunAlertPanel({MacText("Scan Completed"),
                           MacText("%1 has finished scanning the media, however no images or "
                                   "files were found. There are several possibilities why this "
                                   "could happen. Some cameras overwrite deleted images and "
                                   "files with zeros and files and images cannot be recovered. "
                                   "Refer to help for more information.")
                               .arg(kProductName),
                           ok, AlertStyle::Informational});
        } else {
            MacLog(QStringLiteral("Scan completed normally"));
            RunAlertPanel({MacText("Scan Completed"),
                           MacText("%1 has completed scanning the media for images and files. "
                                   "%2  images were found and recovered.")
                               .arg(kProductName)
                               .arg(loop->recovered()),
                           ok, AlertStyle::Informational});
        }
        // The cut-short and write-failure alerts are independent of each other and of the result
        // alert; both may follow it.
        if (loop->cutFiles() > 0) {
            MacLog(QStringLiteral("%1 files were cut short").arg(loop->cutFiles()));
            RunAlertPanel({MacText("Recovered files cut short"),
                           MacText("%1 files found on the media could not be written whole into "
                                   "the destination folder '%2': each holds only its start. "
                                   "Please check the free space and the rights of the "
                                   "destination folder and scan again.")
                               .arg(loop->cutFiles())
                               .arg(folder),
                           ok});
        }
        if (loop->writeFailures() > 0) {
            MacLog(QStringLiteral("%1 files could not be written").arg(loop->writeFailures()));
            RunAlertPanel({MacText("Error writing recovered files"),
                           MacText("%1 files found on the media could not be written into the "
                                   "destination folder '%2' and are missing there. Please check "
                                   "the free space and the rights of the destination folder and "
                                   "scan again.")
                               .arg(loop->writeFailures())
                               .arg(folder),
                           ok});
        }
    }
    endScan();
}

// Shared by every path that opened or tried to open the device.
void MainController::endScan() {
    bScanning = false;
    MacLog(QStringLiteral("Scanning finished"));
    if (optionsWindow && !WriteDidFinishScanning(optionsWindow->userDefaults(), true))
        MacLog(QStringLiteral("Cannot store DidFinishScanning: %1")
                   .arg(optionsWindow->userDefaults().lastError()));
    window_->oRescan->setEnabled(true);
    window_->oCancelScan->setEnabled(false);
    window_->oProgress->setValue(0);
}

void MainController::showScanErrorAlert() {
    RunAlertPanel({MacText("Error reading media"),
                   MacText("This can indicate a severe problem with the media or a damaged card. "
                           "Try re-running the scan, if the error occurs repeatedly check if the "
                           "media is seated properly and all cables are securely in place. If "
                           "this does not help you may want to format the card in the reader, "
                           "*CAUTION* if you format the media or use the prep utility data may "
                           "become irretrievable."),
                   {MacText("OK")}});
}

// Any moment: before a session it only sets the flag and drops queued pictures.
void MainController::cancelScan() {
    MacLog(QStringLiteral("User Cancel received"));
    bStopScan = true;
    stopPictures();
    if (!session_)
        return;
    // The session ends at once, or when the picture being made has stopped.
    if (!pictureRunning_)
        session_->exit(1);
    else
        picturesEnded_ = [session = session_] { session->exit(1); };
}

// The action window takes over from here; this window is only hidden.
void MainController::rescanClick() {
    window_->hide();
    if (KEPControl)
        KEPControl->showActionWindow();
}

void MainController::openFolderClick() {
    const QString folder = optionsWindow ? optionsWindow->destination() : QString();
    MacLog(QStringLiteral("Open folder: %1").arg(folder));
    // A result of 32 or below is taken as failure.
    if (platform::openWithDefaultApplication(folder, {}, {}, platform::kShowNormal) <= 32)
        RunAlertPanel({MacText("Cannot open folder"),
                       MacText("The folder '%1' could not be opened.").arg(folder),
                       {MacText("OK")}});
}

void MainController::exitClick() {
    if (applicationShouldTerminate())
        QCoreApplication::quit();
}

void MainController::helpClick() {
    if (KEPControl)
        KEPControl->showHelp();
}

void MainController::matrixClick(int index) {
    MacLog(QStringLiteral("matrixClick"));
    // Rows and files share indexes; a row with no file behind it is ignored.
    if (index < 0 || index >= filelist.size())
        return;
    const QString path = filelist[index];
    // A carved file is outside input: what could run as a program is never handed on.
    if (MightRunAsProgram(path)) {
        RunAlertPanel({MacText("Cannot open file"),
                       MacText("The file '%1' could run as a program and is not opened.").arg(path),
                       {MacText("OK")}});
        return;
    }
    MacLog(QStringLiteral("Launching viewer for: %1").arg(path));
    if (platform::openWithDefaultApplication(path, {}, {}, platform::kShowNormal) <= 32)
        RunAlertPanel({MacText("Cannot open file"),
                       MacText("No application could be started to show the file '%1'.").arg(path),
                       {MacText("OK")}});
}

// During a scan, closing becomes a Cancel and the window stays; otherwise closing quits the
// program.
bool MainController::windowShouldClose() {
    MacLog(QStringLiteral("windowShouldClose... we are scanning: %1").arg(bScanning ? 1 : 0));
    if (bScanning) {
        cancelScan();
        return false;
    }
    windowWillClose();
    QCoreApplication::quit();
    return true;
}

// Asked before the program quits: a scan is cancelled and the quit refused until it has ended.
bool MainController::applicationShouldTerminate() {
    MacLog(
        QStringLiteral("applicationShouldTerminate... we are scanning: %1").arg(bScanning ? 1 : 0));
    if (bScanning) {
        cancelScan();
        return false;
    }
    return true;
}

void MainController::windowWillClose() {
    // Access to a device node is granted per open; no authorization is kept to give up.
    MacLog(QStringLiteral("windowWillClose..."));
}

void MainController::windowDidResize() {
    adjustMatrix();
}

// Whole cells only, never fewer than one: a 250-pixel view with a 100-pixel cell width holds 2
// columns.
int MainController::columns() const {
    return std::max(window_->oScrollView->viewport()->width() / MainWindow::kCellWidth, 1);
}

void MainController::addThumbnail(int index, bool contentPreview) {
    // Indexes come from the loop's file list, which was refreshed just before this call.
    if (index < 0 || index >= filelist.size())
        return;
    // The cell shows its type's icon at once; a picture of the content, made beside the
    // window, replaces it when it comes (never after Cancel).
    const QString path = filelist[index];
    QListWidget* matrix = window_->oMatrix;
    // Empty cells fill any gap, so an index past the end still gets its own row.
    while (matrix->count() <= index)
        matrix->addItem(new QListWidgetItem);
    QListWidgetItem* cell = matrix->item(index);
    const QIcon icon = typeIcon(path);
    if (!icon.isNull())
        cell->setIcon(icon);
    cell->setText(QFileInfo(path).fileName());
    cell->setToolTip(path);
    cell->setSizeHint(QSize(MainWindow::kCellWidth, MainWindow::kCellHeight));
    matrix->scrollToItem(cell);
    // No picture is queued when the file's content is not to be shown, or after Cancel.
    if (!contentPreview || bStopScan)
        return;
    pendingPictures_.emplace_back(index, path);
    makeNextPicture();
}

// At most one picture is made at a time; later ones wait in pendingPictures_.
void MainController::makeNextPicture() {
    if (pictureRunning_)
        return;
    if (pendingPictures_.empty()) {
        if (picturesEnded_) {
            // The hook is moved out and cleared before it is called, so a hook it sets is not
            // wiped.
            const std::function<void()> ended = std::move(picturesEnded_);
            picturesEnded_ = nullptr;
            ended();
        }
        return;
    }
    const auto [index, path] = pendingPictures_.front();
    pendingPictures_.pop_front();
    pictureRunning_ = true;
    // A hostile file can keep a decoder busy for seconds within its bounds: the picture is made
    // on a thread of its own, the window stays live, and Cancel stops it.
    pictureStop_ = std::make_shared<std::atomic<bool>>(false);
    const QSize target(MainWindow::kCellWidth, MainWindow::kCellHeight - MainWindow::kTitleHeight);
    struct Picture {
        QImage cell;
        QString why;
    };
    platform::StartOffGuiThread<Picture>(
        &pictureJobs_,
        [maker = thumbnailMaker_, stop = pictureStop_, path = path, target] {
            Picture made;
            const QImage picture = maker(
                path, target, [stop] { return stop->load(); }, made.why);
            if (!picture.isNull())
                made.cell = cellImage(picture);
            return made;
        },
        [this, index = index, path = path](Picture made, std::exception_ptr failure) {
            pictureRunning_ = false;
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    MacLog(QStringLiteral("Error creating thumbnail for: %1: %2")
                               .arg(path, QString::fromLocal8Bit(e.what())));
                } catch (...) {
                    MacLog(QStringLiteral("Error creating thumbnail for: %1").arg(path));
                }
            } else if (made.cell.isNull()) {
                // An empty reason is not logged.
                if (!made.why.isEmpty())
                    MacLog(QStringLiteral("No thumbnail for %1: %2").arg(path, made.why));
            } else {
                showPicture(index, path, made.cell);
            }
            makeNextPicture();
        });
}

void MainController::showPicture(int index, const QString& path, const QImage& cellPicture) {
    QListWidget* matrix = window_->oMatrix;
    // A cleared matrix or a new file list since the job began makes the index stale; the path must
    // still match.
    if (index >= matrix->count() || index >= filelist.size() || filelist[index] != path)
        return;
    matrix->item(index)->setIcon(QIcon(QPixmap::fromImage(cellPicture)));
    // The newest pictures are kept; older cells show their type's icon instead, so that a card
    // of thousands of files does not hold a picture for each.
    pictureCells_.push_back(index);
    // With a limit of 3, a fourth picture turns the oldest cell back to its type icon.
    while (pictureCells_.size() > kMaxThumbnailPictures) {
        const int oldest = pictureCells_.front();
        pictureCells_.pop_front();
        if (oldest < matrix->count() && oldest < filelist.size())
            matrix->item(oldest)->setIcon(typeIcon(filelist[oldest]));
    }
}

void MainController::endPictures(QEventLoop& session) {
    // With nothing running or queued, the session ends at once; otherwise the hook ends it when
    // the last picture returns.
    if (!pictureRunning_ && pendingPictures_.empty()) {
        session.exit(0);
        return;
    }
    picturesEnded_ = [&session] { session.exit(0); };
}

void MainController::stopPictures() {
    pendingPictures_.clear();
    // Null before the first picture of the run.
    if (pictureStop_)
        pictureStop_->store(true);
}

QImage MainController::iconImage(const QString& path) {
    const QSize target(MainWindow::kCellWidth, MainWindow::kCellHeight - MainWindow::kTitleHeight);
    // The desktop's icon for the file, at the size of a cell's picture area.
    const QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    return icon.isNull() ? QImage() : icon.pixmap(target).toImage();
}

QIcon MainController::typeIcon(const QString& path) {
    // One icon per type for the whole matrix.
    const QString type = QFileInfo(path).suffix().toUpper();
    if (const auto known = typeIcons_.constFind(type); known != typeIcons_.constEnd())
        return *known;
    const QImage image = iconImage(path);
    const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(cellImage(image)));
    typeIcons_.insert(type, icon);
    return icon;
}

QImage MainController::cellImage(const QImage& image) {
    const QSize target(MainWindow::kCellWidth, MainWindow::kCellHeight - MainWindow::kTitleHeight);
    QImage cell(target, QImage::Format_ARGB32_Premultiplied);
    cell.fill(Qt::transparent);
    // Scaled to fit and centred on a transparent cell: a 400×200 image into 100×80 becomes 100×50,
    // drawn at (0, 15).
    const QImage scaled = image.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&cell);
    painter.drawImage((target.width() - scaled.width()) / 2,
                      (target.height() - scaled.height()) / 2, scaled);
    return cell;
}

void MainController::clearThumbnails() {
    // The icon cache is cleared along with the cells.
    pictureCells_.clear();
    typeIcons_.clear();
    QListWidget* matrix = window_->oMatrix;
    // takeItem hands each item back to the caller, who deletes it; walking from the end keeps the
    // remaining rows' indexes unchanged.
    for (int i = matrix->count() - 1; i >= 0; --i)
        delete matrix->takeItem(i);
}

// Called on every resize of the window.
void MainController::adjustMatrix() {
    // The matrix lays its cells out row by row in as many columns as its view holds whole.
    window_->oMatrix->doItemsLayout();
}
