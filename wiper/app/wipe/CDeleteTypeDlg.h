#pragma once
// "Select Delete Type": the user picks one of the fourteen methods, reads its description and
// security level, chooses the Random Write pass count, and makes the choice the stored default
// or a choice for this run only. Before it fills itself it makes sure the write-speed figure is
// known (WriteSpeedProbe.h). GUI thread, while no wipe runs.

#include <QString>

#include "wiper/app/dialogs/CDialog.h"

namespace platform {
class Profile;
}
class CWipeEngine;
struct SessionMethod;
class QCheckBox;
class QComboBox;
class QLabel;

inline constexpr int kRandomWriteMethod = 3;

class CDeleteTypeDlg : public CDialog {
public:
    // offerDefault: true from Select Delete Type, false from Custom Delete. The engine, the
    // choice of this run and the profile are borrowed; probeFolder is the private folder of the
    // write-speed probe.
    CDeleteTypeDlg(bool offerDefault, CWipeEngine& engine, SessionMethod& session,
                   platform::Profile& profile, QString probeFolder, QWidget* parent = nullptr);

    int GetMethod() const { return m_nMethod; }
    // -1, 0 or 1 to 9.
    int GetPasses() const { return m_nPasses; }

    // OK: records the choice and closes the dialog.
    void accept() override;

protected:
    void OnInitDialog() override;

private:
    void OnSelEndOkMethod();
    void ShowPassesRow();
    // The method index of the selected item; the previous index when none is selected.
    int SelectedMethod() const;

    QString m_strDescription;
    QString m_strLevel;
    QString m_strTime;
    int m_nPasses = -1;
    CWipeEngine& m_engine;
    int m_nMethod = 0;
    bool m_bOfferDefault;
    SessionMethod& m_session;
    platform::Profile& m_profile;
    QString m_probeFolder;

    QComboBox* m_methods;
    QComboBox* m_passes;
    QLabel* m_passesLabel;
    QLabel* m_methodLabel;
    QLabel* m_description;
    QLabel* m_level;
    QLabel* m_time;
    QCheckBox* m_setDefault;
};
