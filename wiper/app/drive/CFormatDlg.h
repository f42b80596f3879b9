#pragma once
// The program's own format window for a mounted removable volume: capacity, file system (FAT,
// FAT32, NTFS), allocation unit size, volume label, quick format, Start and Close. Start asks
// "all data will be erased" in a box of its own; then the volume is locked (unmounted, its
// source held exclusively), formatted by mkfs.fat or mkntfs (argument lists, never a shell),
// and mounted again; the end is told in a box of its own, a failure with its reason. The format
// runs on a thread of its own; while it runs, Start and Close are disabled and the window does
// not close.
//
// Its boxes have the object names "formatConfirm", "formatComplete" and "formatError", its
// controls "capacity", "fileSystem", "allocationSize", "volumeLabel", "formatOptions",
// "quickFormat", "progress", "start" and "close".
//
// Threads: GUI thread.

#include <QString>
#include <cstdint>
#include <thread>

#include "wiper/app/dialogs/CDialog.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CFormatDlg : public CDialog {
    Q_OBJECT
public:
    struct Volume {
        QString mountPoint;
        QString source;
        QString fileSystem;  // as the volume reports it: "FAT", "FAT32", "NTFS", ...
        QString label;
        QString displayName;
        std::uint64_t bytes = 0;
        std::uint32_t sectorSize = 512;
    };

    // The facts of a mounted volume's source: size and sector size (a device's own, 512 for an
    // image file). False when the source cannot be examined.
    static bool ReadSourceFacts(Volume& volume);

    // The file system the window offers first: the volume's own when it is FAT, FAT32 or NTFS,
    // else FAT32 (FAT for volumes of 32 MiB and less, too small for FAT32).
    static QString FileSystemToFormat(const Volume& volume);

    CFormatDlg(QWidget* parent, Volume volume);
    // Waits for a format still running.
    ~CFormatDlg() override;

    // The last format of this window ended well (formatted and mounted again).
    bool Formatted() const { return m_bFormatted; }
    // Why the last format failed; empty when it did not.
    const QString& LastError() const { return m_strError; }
    bool IsFormatting() const { return m_bRunning; }

Q_SIGNALS:
    // Start was pressed; sent before the window does anything about it.
    void startPressed();

protected:
    void reject() override;

private:
    void OnStart();
    void OnFormatEnded(bool ok, const QString& error);

    Volume m_volume;
    QComboBox* m_pCapacity = nullptr;
    QComboBox* m_pFileSystem = nullptr;
    QComboBox* m_pAllocation = nullptr;
    QLineEdit* m_pLabel = nullptr;
    QCheckBox* m_pQuick = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pClose = nullptr;
    std::thread m_worker;
    bool m_bRunning = false;
    bool m_bFormatted = false;
    QString m_strError;
};
