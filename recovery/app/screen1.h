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

class TFormScreen1 : public QWidget {
public:
    explicit TFormScreen1(QWidget* parent = nullptr);

    // The last choice; 0 until one is made.
    int Action = 0;
};

inline TFormScreen1* FormScreen1 = nullptr;
