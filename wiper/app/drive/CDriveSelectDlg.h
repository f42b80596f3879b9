#pragma once
// "Drive Selection" (dialog 157): the removable volume to wipe whole. Mode 1 (Wipe Drive)
// quick-formats it and then wipes its free space; mode 0 wipes its free space only. The dialog
// owns the engine it hands the wipe to.
//
// The list holds the mounted removable volumes of the machine (icon, name, file system, size);
// a volume on a disk that holds the running system is never offered. The look at the machine
// behind it runs on a thread of its own: the list fills when it has ended. The chosen volume is
// checked again when OK is pressed and once more right before the format or the wipe starts:
// it must still be listed at its mount point, from the same source, and not on the system disk,
// and hold the same medium: the same device number (or image file) and, until it is formatted,
// the same volume serial number and label, so that another card put into the same reader is
// never wiped in its place. Those looks run on a thread of their own too; meanwhile OK and
// Cancel are greyed, and the dialog goes on when the answer comes.
// A format must leave the volume mounted again where it was before its free space is wiped.
//
// Threads: GUI thread.

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/devices/RemovableVolumes.h"
#include "platform/devices/VolumeLabel.h"
#include "wiper/app/dialogs/CDialog.h"

class CWipeEngine;
class QLabel;
class QPushButton;
class QTreeWidget;
class WipeAnimation;
struct SessionMethod;
namespace platform {
class Profile;
}

class CDriveSelectDlg : public CDialog {
public:
    static constexpr int kTemplateId = 157;
    // The busy animation shown in mode 0 while the wipe starts.
    static constexpr int kAnimationId = 160;

    // The mounted removable volumes now.
    using VolumeSource = std::function<platform::RemovableVolumes()>;
    // Quick-formats the volume mounted at root with an empty label; a FormatDriveAutomation
    // result (1 formatted, 2 failed or cancelled, 3 not possible).
    using FormatStep = std::function<int(QWidget* owner, const QString& root)>;
    // Starts the free-space wipe of the volume mounted at root on the engine; a started wipe
    // takes the engine. False when it did not start (the engine told the user why).
    using WipeStep = std::function<bool(std::unique_ptr<CWipeEngine>& engine, const QString& root)>;

    // Creates the engine of the wipe from the program's profile and this run's method choice.
    // The parent is the main window: it owns the format window.
    CDriveSelectDlg(QWidget* parent, platform::Profile& profile, const SessionMethod& session,
                    bool pickOnly = false);
    ~CDriveSelectDlg() override;

    void SetMode(int mode) { m_nMode = mode; }
    int IsWipeDrive() const { return m_nMode; }

    // The engine the wipe will run on (to give it its windows); none after Cancel or once a
    // started wipe has taken it.
    CWipeEngine* GetEngine() const { return m_pEngine.get(); }
    // The list's look at the volumes runs (its rows come when it ends).
    bool Listing() const { return m_nLook != 0; }
    // The look at the chosen volume after OK runs.
    bool Checking() const { return m_bChecking; }

    // Seams, set before the dialog is shown: the volumes (default: this machine's), the format
    // (default: FormatDriveAutomation) and the start of the wipe (default: the engine's
    // free-space wipe).
    void SetVolumeSource(VolumeSource source) { m_volumes = std::move(source); }
    void SetFormatStep(FormatStep step) { m_format = std::move(step); }
    void SetWipeStep(WipeStep step) { m_wipe = std::move(step); }

    // OK: formats (mode 1) or confirms (mode 0), starts the wipe and closes the dialog.
    void accept() override;
    // Cancel: the engine goes, the dialog closes.
    void reject() override;

protected:
    void OnInitDialog() override;

private:
    // A volume the dialog offers, with what was looked up about it off the GUI thread.
    struct DriveRow {
        platform::RemovableVolume volume;
        std::optional<std::uint64_t> totalBytes;
        platform::MediumFingerprint medium;
    };
    // The volumes offered now and their media (any thread).
    static std::vector<DriveRow> LookAtDrives(const VolumeSource& source);
    // Lists the volumes the dialog offers: empties the list and fills it when the look at the
    // machine, on a thread of its own, has ended.
    void FillDriveList();
    void ShowDrives(const std::vector<DriveRow>& rows);
    // A listed volume and the medium it held when listed.
    struct Choice {
        platform::RemovableVolume volume;
        platform::MediumFingerprint medium;
    };
    // The volume of the selected row; none when nothing is selected.
    std::optional<Choice> SelectedVolume() const;
    // A fresh look at the chosen volume: the volumes now, the one at its mount point and, when it
    // is there, whether that is a folder and what medium it holds.
    struct Recheck {
        platform::RemovableVolumes volumes;
        std::optional<platform::RemovableVolume> now;
        bool isFolder = false;
        platform::MediumFingerprint medium;
    };
    // The look (any thread).
    static Recheck LookAgain(const VolumeSource& source, const std::string& mountPoint);
    // Why the volume may not be wiped now (gone, another medium, the system disk); none when it
    // is still the one the user chose (after a format: on the same device).
    static std::optional<QString> CheckStillOffered(const Choice& choice, const Recheck& look,
                                                    bool formatted);
    // Looks at the chosen volume again on a thread of its own and then hands CheckStillOffered's
    // answer to then.
    void CheckAgain(const Choice& choice, bool formatted,
                    std::function<void(std::optional<QString> why)> then);
    // The steps after a checked OK: Wipe Drive, the free-space wipe, and the start of the wipe.
    void FormatAndWipe(const Choice& choice);
    void AskAndWipeFreeSpace(const Choice& choice);
    void StartWipe(const QString& root);
    // Tells the user why and lists the volumes again.
    void RefuseChoice(const QString& why);
    void EnableButtons(bool enable);

    int m_nMode = 0;
    // The look whose rows the list waits for; 0 when none runs.
    int m_nLook = 0;
    // A look at the chosen volume runs (after OK).
    bool m_bChecking = false;
    // The volumes of the last look at the chosen volume.
    platform::RemovableVolumes m_lastVolumes;
    QLabel* m_prompt = nullptr;
    std::unique_ptr<CWipeEngine> m_pEngine;
    VolumeSource m_volumes;
    FormatStep m_format;
    WipeStep m_wipe;

    QTreeWidget* m_list;
    QLabel* m_searching;
    // Control 1032: the method the wipe will use and its passes.
    QLabel* m_info;
    WipeAnimation* m_animation;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
