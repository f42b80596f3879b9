#include "wiper/app/browser/BrowserCommands.h"

#include <QDir>
#include <QFileInfo>

#include "platform/desktop/Profile.h"
#include "platform/desktop/Shell.h"
#include "wiper/app/CDeleteLog.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/browser/WaitCursor.h"
#include "wiper/app/dialogs/AfxMessageBox.h"
#include "wiper/app/wipe/CDeleteTypeDlg.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/WipeSlot.h"
#include "wiper/engine/methods/WriteSpeedProbe.h"
#include "wiper/resources/ResourceModule.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

// A command that starts a wipe or uses the pass writer is refused, with a word, while a wipe of
// the program runs (from any window).
bool RefuseWhileWiping() {
    if (!WipeSlot::Busy())
        return false;
    AfxMessageBox(skarvel::res::IDS_WIPE_RUNNING);
    return true;
}

}  // namespace

BrowserCommands::BrowserCommands(CDorvaneView& view, Services services)
    : m_view(view), m_services(std::move(services)) {}

void BrowserCommands::OnDelete() {
    DoDelete(false);
}

void BrowserCommands::OnCustomDelete() {
    DoDelete(true);
}

void BrowserCommands::OnSelectDeleteType() {
    if (RefuseWhileWiping())
        return;
    CDeleteTypeDlg dialog(true, m_services.appEngine, m_services.session, m_services.profile,
                          m_services.probeFolder, &m_view);
    dialog.exec();
}

bool BrowserCommands::DoDelete(bool chooseMethod) {
    if (RefuseWhileWiping())
        return false;
    if (!m_view.CollectSelection()) {
        AfxMessageBox(skarvel::res::IDS_NOTHING_SELECTED);
        return false;
    }
    int method = -1;
    int passes = 0;
    if (chooseMethod) {
        CDeleteTypeDlg dialog(false, m_services.appEngine, m_services.session, m_services.profile,
                              m_services.probeFolder, &m_view);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        method = dialog.GetMethod();
        passes = dialog.GetPasses();
    } else {
        passes = m_services.profile.GetProfileInt(QStringLiteral("Pass Number"),
                                                  QStringLiteral("Passes"), 0);
    }
    // The look at the selection and its volume before the confirmation (FAT consistency, the
    // medium's probe, the sizes) may take seconds on a large card: the busy pointer shows it.
    const WaitCursor busy;
    MeasureWriteSpeed(m_services.profile, m_services.probeFolder);
    std::unique_ptr<CWipeEngine> engine = m_services.newEngine();
    engine->SetRandomPasses(passes > 0 ? passes : 1);
    // The engine reports its own refusals; once its worker runs, the worker owns it.
    CWipeEngine::StartDeleteRequest(engine, m_view.m_arrSelection, method);
    if (!m_view.m_bDesktopMode)
        m_view.m_arrSelection.clear();
    return true;
}

void BrowserCommands::OnFindFiles() {
    // The system's search: the file manager on the folder being browsed. The main window makes
    // room for it once it has started.
    const QString folder = m_services.currentFolder ? m_services.currentFolder() : QString();
    if (folder.isEmpty()) {
        AfxMessageBox(skarvel::res::IDS_FIND_FILES_NO_FOLDER);
        return;
    }
    if (!OpenWithDesktop(folder))
        return;
    if (m_services.minimiseMainWindow)
        m_services.minimiseMainWindow();
}

bool BrowserCommands::OpenWithDesktop(const QString& path) {
    if (platform::openWithDefaultApplication(path, QString(), QString(), platform::kShow) > 32)
        return true;
    AfxMessageBox(skarvel::FormatResString(skarvel::res::IDS_OPEN_FAILED, {path}),
                  platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    return false;
}

void BrowserCommands::OnChooseLog() {
    CDeleteLog log(m_services.profile);
    log.ChooseFile(&m_view);
}

void BrowserCommands::OnViewLog() {
    CDeleteLog log(m_services.profile);
    log.ViewLog(&m_view);
}

void BrowserCommands::OnClearLog() {
    CDeleteLog log(m_services.profile);
    log.Clear(&m_view);
}

void BrowserCommands::OnWipeFreeSpace() {
    if (RefuseWhileWiping())
        return;
    if (m_services.selectDrive)
        m_services.selectDrive(0);
}

void BrowserCommands::OnWipeDrive() {
    if (RefuseWhileWiping())
        return;
    if (m_services.selectDrive)
        m_services.selectDrive(1);
}

void BrowserCommands::OnDiskViewer() {
    const QString folder = m_services.currentFolder ? m_services.currentFolder() : QString();
    if (folder.isEmpty()) {
        AfxMessageBox(skarvel::res::IDS_SELECT_DRIVE);
        return;
    }
    if (m_services.openDiskViewer)
        m_services.openDiskViewer(folder);
}

void BrowserCommands::OnHelp() {
    // The help page of the language in force, beside the program.
    const QString page = QDir(m_services.programFolder)
                             .filePath(skarvel::LoadResString(skarvel::res::IDS_HELP_PAGE));
    if (!QFileInfo(page).isFile()) {
        AfxMessageBox(skarvel::FormatResString(skarvel::res::IDS_HELP_MISSING, {page}),
                      platform::PromptButtons::Ok, platform::PromptIcon::Warning);
        return;
    }
    OpenWithDesktop(page);
}
