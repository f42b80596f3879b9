#pragma once
// The results window. It stays hidden at start and owns what lives for the whole run (the list
// of devices, the signature database) and for one recovery session (the found files, their
// names, the thumbnails and the work folder holding the copies of the found files). It runs the
// scan of the device the wizard hands over, receives every found file from the engine and shows
// the files in a list of names or of thumbnails.

#include "carving/HashTables.h"
#include "carving/filsigdb.h"
#include "recovery/app/WorkFolder.h"
#include "recovery/engine/ScanHost.h"
#include "recovery/engine/devices.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

class QAction;
class QFile;
class QLabel;
class QListView;
class QMenu;
class QSplitter;
class QToolButton;
class TCustomFile;
class TFoundFilesModel;
class TMediaPlayer;
class TPreviewImage;
class TThumbnailList;

class TMainForm : public QMainWindow, public ScanHost {
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // Run and session state.
    bool Activated = false;
    bool Busy = false;
    TCustomFile* PreviewFile = nullptr;
    // Size clamp of analyseFiles; 0: none (the program always leaves it 0).
    std::int32_t maxFileSize = 0;
    std::unique_ptr<TDeviceList> DeviceList;
    std::unique_ptr<TThumbnailList> Thumbnails;
    std::unique_ptr<TFileSigDataBase> FileSigDataBase;
    // Upper-cased name of every found file of the session; only used to keep names unique.
    TStringTable FoundNames;
    // The session's found files, in the order found.
    std::vector<std::unique_ptr<TCustomFile>> FoundFiles;
    // The names of the media player's modes (not ready ... open), filled at first activation.
    std::array<QString, 7> MediaModeNames;

    // The session's work folder, ending in '/', not created until the scan needs it. The
    // device page may replace it with a folder the user chose.
    QString TempPath;
    // The folder the work folder is made in, ending in '/': the per-user base, or the folder
    // chosen on the device page.
    QString WorkBase;
    // The device of the running session and the wizard action it was started with.
    TDevice* CurrentDevice = nullptr;
    int SessionAction = 0;

    // ScanHost: the engine hands over every found file, lets messages run and reads the
    // signature database through these.
    void addFile(std::unique_ptr<TCustomFile> file) override;
    void PumpMessages() override;
    const TFileSigDataBase* FileSigDb() const override { return FileSigDataBase.get(); }

    // Empties the device list and detects the devices again under the progress window.
    void detectDevices();
    // Hand-over from the device page: shows this window and runs the session's scan of device
    // with the wizard action (1 to 3, the scan mode).
    void StartSession(TDevice* device, int action);
    // Makes the session's work folder under the first free name in WorkBase and sets TempPath
    // to it. False when none can be made; error then names the folder and the cause.
    bool createWorkFolder(QString& error);
    // Mounts the session's device, scans it, copies every found file into the work folder and
    // lists the files.
    void Scandevice();
    void updateStatusBar();
    // Busy while a thumbnail is drawn; the status bar is redrawn with the list, not at once.
    void setDrawingBusy(bool busy);
    void addfilestolistview();
    void analyseFiles(std::int32_t maxSize);
    // Deletes the copies of the found files and the work folder and empties the lists. False
    // when the work folder could not be removed (the user has been told).
    bool clearFileList();
    // Ends the session: preview, thumbnails, file list and list view. False as clearFileList.
    bool doneSession();

    // Preview panel (mainform_preview.cpp).
    // The copy of a found file in the work folder, opened for reading; null when it is missing.
    std::unique_ptr<QFile> createStreamForRecoveredFile(const TCustomFile& file) const;
    // Shows one found file in the preview panel: a picture, a played media file or a text.
    void viewFile(TCustomFile* file);
    // Draws text white on black over the whole preview image and logs it.
    void displayText(const QString& text);
    // Explains a carved compound document (".MOF") over the preview; other files: nothing.
    void displayFileInfo(const TCustomFile& file);
    // The media player completed a command: shows its mode, or "Stopped" at the end.
    void MediaPlayer1Notify(bool success);
    // Decoding progress of the preview picture: busy below 100 percent.
    void Image2Progress(int percent);
    // True for the upper-cased extensions (with their point) the media player plays.
    static bool IsMediaFile(const QString& upperExt);
    // End of preview panel.

    // File commands (mainform_filecommands.cpp, mainform_savefiles.cpp).
    // The selected items in list order: each one's caption and its found file.
    using TSelectedItems = std::vector<std::pair<QString, TCustomFile*>>;
    void GetSelectedItems(TSelectedItems& list) const;
    // Asks for a destination folder (not on the medium being recovered, not the work folder)
    // and saves the copies of the selected found files into it under the progress window.
    void saveFiles();
    // The answers that hold for the rest of one save run, and the files it left out.
    struct TSaveRun {
        bool yesToAll = false;  // replace every existing file without asking
        bool skipAll = false;   // skip every file that cannot be saved without asking
        QStringList skipped;    // names of the files skipped so far
    };
    // Saves the copy of one found file into destination (ending in '/'). A file whose copy was
    // not recovered or is missing is reported and skipped, or ends the run, as the user says.
    // False ends the run (the user told).
    bool saveFile(TCustomFile& file, const QString& destination, TSaveRun& run);
    // Copies source over target as a whole, stepping the progress window by every piece. The
    // target is replaced only once the whole copy is written, by renaming over its name: a link
    // of that name is replaced, what it points to is never written. False with the reason in
    // error.
    bool copyFile(const QString& source, const QString& target, QString& error);
    // The path of a found file's copy in the work folder; empty for a name that is not a plain
    // file name and while this session has made no work folder.
    QString workCopyPath(const TCustomFile& file) const;
    // Gives a found file a new name and its copy in the work folder with it. A name that is not
    // a plain file name, or that another found file or another file of the work folder has, is
    // refused (the user told) and nothing changes.
    bool renameFoundFile(TCustomFile& file, const QString& newName);
    // End of file commands.

    // The found file behind a row of the list; null outside the list.
    TCustomFile* foundFile(int row) const;
    bool thumbnailMode() const;

    // Commands. Each refuses to start while a long operation shows the progress window.
    void MenuRescanClick();
    void ButtonOpenDriveClick();
    void MenuExitClick();
    void MenuSelectAllClick();
    void MenuInvertselectionClick();
    void MenuViewListClick();
    void MenuViewThumbnailsClick();
    void ButtonPreviewClick();
    void MenuSaveClick();
    void MenuPropertiesClick();
    void MenuOpenClick();
    void MenuAboutClick();
    void MenuHelpContentsClick();
    void MenuWebSiteClick();
    void PopupSaveClick();
    void PopupPropertiesClick();
    void PopupOpenClick();
    void ButtonPropertiesClick();
    void SpeedButtonOpenClick();
    void ButtonSelectAllClick();
    void ButtonSaveToClick();
    void ButtonHelpClick();
    void ListView1Click();
    void ListView1DblClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormActivate();
    void LogSystemInfo();
    void DeleteOldTempFolders(const QString& stem);
    void createMenus();
    void createToolbar();
    void createStatusBar();
    // True (and logged) while the progress window shows a running operation.
    bool operationRunning(const char* handler) const;

    ScopedScanHost scanHost_;
    // The work folder this session made (marked in use while it lives); null before. Copies
    // are read, written and cleaned up only in it.
    std::unique_ptr<TWorkFolder> workFolder_;
    // The session was ended for a close of the window, which may now go ahead.
    bool sessionDone_ = false;
    bool drawing_ = false;

    QAction* MenuViewList = nullptr;
    QAction* MenuViewThumbnails = nullptr;
    QMenu* ElPopupMenu1 = nullptr;
    QWidget* Panel1 = nullptr;
    TPreviewImage* Image2 = nullptr;
    QSplitter* Splitter1 = nullptr;
    QListView* ListView1 = nullptr;
    TFoundFilesModel* model_ = nullptr;
    std::array<QLabel*, 3> statusPanels_{};

    // Preview panel state (mainform_preview.cpp).
    // Plays media files in Panel1; owned by this window.
    TMediaPlayer* MediaPlayer1 = nullptr;
    // The file the player was opened for; null when the player is closed.
    TCustomFile* mediaFile_ = nullptr;
    void createPreview();
    // Closes the player without a notification and forgets its file.
    void closeMedia();
    void closePreview();
    // The preview of one file, busy while it runs: its picture, or with tryPlayer a media file
    // handed to the player; the texts for a missing copy and a compound document.
    void previewFile(TCustomFile& file, bool tryPlayer);
    // Opens file in the player over a "Loading..." image; false (player closed) when it cannot.
    bool startPlayer(TCustomFile& file);
    // Black image with "Loading..." at (50, 50).
    void showLoading();
    // Decodes the picture of file from stream into the preview; empty when nothing decodes.
    void showPicture(const TCustomFile& file, QFile& stream);
    // The player has the media file: clears the picture, places the video and plays.
    void mediaOpened();
    // The player cannot open or play the media file: it is tried as a picture.
    void mediaFailed(const QString& reason);
    void placeVideo();
    // End of preview panel state.

    // File commands state (mainform_filecommands.cpp).
    // End of file commands state.
};

inline TMainForm* MainForm = nullptr;
