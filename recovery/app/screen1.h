#pragma once
// The first wizard page: what to do (recover photos, videos or files, back up or wipe a medium).

#include <QWidget>

// The choice of the first page; 1 to 3 are also the scan modes of the engine.
enum TWizardAction : int {
    RecoverPhotos = 1,
    RecoverVideos = 2,
    RecoverFiles = 3,
    EraseDevice = 4,
    BackupDevice = 5,
};

// The names of the actions for the debug log, indexed by action - 1.
inline constexpr const char* kWizardActionNames[] = {"RecoverPhotos", "RecoverVideos",
                                                     "RecoverFiles", "EraseDevice", "BackupDevice"};

// The wiping program, beside this program.
inline constexpr const char* kWipeProgram = "wipetool/tembrixskarvel";

class TFormScreen1 : public QWidget {
public:
    explicit TFormScreen1(QWidget* parent = nullptr);

    // The last choice; 0 until one is made.
    int Action = 0;

    void LbSpeedButtonRecPhotosClick();
    void LbSpeedButtonRecVideosClick();
    void LbSpeedButtonRecFilesClick();
    void LbSpeedButtonBackupMediaClick();
    void LbSpeedButtonEraseMediaClick();
    void LbSpeedButtonHelpClick();

    // Starts the wiping program and leaves this page open.
    void EraseMedia();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormActivate();
    void chooseAction(const char* handler, TWizardAction action);

    bool activated_ = false;
};

inline TFormScreen1* FormScreen1 = nullptr;
