/*
 * Wires each browser command id to a run function, an enable test and, for the view styles, a
 * check test on the main frame. Every handler holds a QPointer to the frame and looks up the
 * active browser view when it is called, so no handler keeps a view, and each does nothing once
 * the frame is gone. Commands of BrowserCommands run on an object built afresh for every call from
 * the active view and a Services bundle of the app's profile and engine plus callbacks into the
 * frame. The view's own commands call the view directly.
 */
#include "wiper/app/frame/FrameCommands.h"

#include <QFile>
#include <QPointer>

#include "platform/base/ProgramPaths.h"
#include "platform/devices/RemovableVolumes.h"
#include "platform/qt/OffGuiThread.h"
#include "wiper/app/CDeleteLog.h"
#include "wiper/app/CDorvaneApp.h"
#include "wiper/app/browser/BrowserCommands.h"
#include "wiper/app/browser/CChildFrame.h"
#include "wiper/app/browser/CDorvaneDoc.h"
#include "wiper/app/browser/CDorvaneView.h"
#include "wiper/app/browser/VolumeListing.h"
#include "wiper/app/drive/CDriveSelectDlg.h"
#include "wiper/app/frame/CMainFrame.h"
#include "wiper/app/viewer/CQuickHexDlg.h"
#include "wiper/app/wipe/WipeHostWindows.h"
#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/fat/FatDeletedFiles.h"
#include "wiper/resources/SkarvelResourceIds.h"

namespace {

namespace res = skarvel::res;

// Null when no browser window is active.
CDorvaneView* ActiveView(const CMainFrame& frame) {
    CChildFrame* child = frame.MDIGetActive();
    return child != nullptr ? child->GetActiveView() : nullptr;
}

// Empty when there is no active window or it has no document.
QString ActiveFolder(const CMainFrame& frame) {
    CChildFrame* child = frame.MDIGetActive();
    CDorvaneDoc* doc = child != nullptr ? child->GetActiveDocument() : nullptr;
    return doc != nullptr ? doc->GetPath() : QString();
}

// The removable volume a folder lies on, as the sector viewer reads it.
std::optional<platform::RemovableVolume> VolumeOf(const platform::RemovableVolumes& volumes,
                                                  const QString& folder) {
    // volumeOf is given the folder's path in the local file-name encoding.
    const platform::RemovableVolume* volume =
        volumes.volumeOf(QFile::encodeName(folder).toStdString());
    if (volume == nullptr)
        return std::nullopt;
    // Copied out, so the result does not depend on the listing it came from.
    return *volume;
}

// The sector viewer of the volume the folder lies on. The look at the machine's volumes runs on
// a thread of its own; the viewer opens when it has ended (and not when the main window is gone
// by then).
void OpenDiskViewer(CMainFrame& frame, const QString& folder) {
    platform::StartOffGuiThread<platform::RemovableVolumes>(
        &frame, ListRemovableVolumes,
        [frame = &frame, folder](platform::RemovableVolumes volumes, std::exception_ptr) {
            const std::optional<platform::RemovableVolume> volume = VolumeOf(volumes, folder);
            const QString root =
                volume ? QFile::decodeName(QByteArray::fromStdString(volume->mountPoint)) : folder;
            auto* viewer = new CQuickHexDlg(
                root,
                [volumes](const QString& at) {
                    const std::optional<platform::RemovableVolume> found = VolumeOf(volumes, at);
                    return found ? QFile::decodeName(QByteArray::fromStdString(found->source))
                                 : QString();
                },
                frame);
            // Each viewer frees itself when closed, and opens as a window of its own although the
            // frame is its parent.
            viewer->setAttribute(Qt::WA_DeleteOnClose);
            viewer->setWindowFlag(Qt::Window);
            viewer->show();
        });
}

// The drive selection; the wipe it starts reports to the frame and the browser window active
// now.
void SelectDrive(CMainFrame& frame, CDorvaneApp& app, int mode) {
    // Modal: the dialog and its engine live only until this function returns.
    CDriveSelectDlg dialog(&frame, *app.GetProfile(), app);
    // Set before exec, so the wipe the dialog starts reports to this frame from its first step.
    dialog.GetEngine()->SetHost(WipeHostWindows::ForFrame(&frame));
    dialog.SetMode(mode);
    dialog.exec();
    // Wipe Drive formats the card: the folder tree shows its new (empty) label at once.
    if (mode == 1)
        if (CDorvaneView* view = ActiveView(frame))
            view->OnRefresh();
}

}  // namespace

void RegisterBrowserCommands(CMainFrame& frame, CDorvaneApp& app) {
    // Becomes null when the frame is destroyed; every handler below checks it before touching the
    // frame.
    const QPointer<CMainFrame> guarded(&frame);
    // The commands of the active browser window, built afresh for each command.
    const auto commands = [guarded, &app]() -> std::optional<BrowserCommands> {
        CDorvaneView* view = guarded ? ActiveView(*guarded) : nullptr;
        // No active view, engine or profile gives nullopt, and the command then does nothing.
        if (view == nullptr || app.GetEngine() == nullptr || app.GetProfile() == nullptr)
            return std::nullopt;
        BrowserCommands::Services services{
            *app.GetProfile(),
            app,
            *app.GetEngine(),
            [guarded, &app] {
                // Each call makes a new engine of its own, with the removable volumes as its
                // volume source.
                auto engine = std::make_unique<CWipeEngine>(*app.GetProfile(), app);
                engine->SetVolumeSource(ListRemovableVolumes);
                // The confirmation hands the confirmed files to the FAT scrubber's list.
                engine->SetHost(
                    WipeHostWindows::ForFrame(guarded.data(), &FatDeletedFiles::Instance()));
                return engine;
            },
            LogFolder(),
            QString::fromStdString(platform::programFolder()),
            [guarded] { return guarded ? ActiveFolder(*guarded) : QString(); },
            [guarded, &app](int mode) {
                if (guarded)
                    SelectDrive(*guarded, app, mode);
            },
            [guarded](const QString& folder) {
                if (guarded)
                    OpenDiskViewer(*guarded, folder);
            },
            [guarded] {
                if (guarded)
                    guarded->showMinimized();
            }};
        // The services are moved in; the BrowserCommands lives only for the one command it runs.
        return BrowserCommands(*view, std::move(services));
    };
    // A command of the browser: run on the active window's commands, enabled as its view says.
    const auto add = [&frame, guarded, commands](int id, void (BrowserCommands::*run)(),
                                                 bool wipeCommand) {
        // With wipeCommand false a command is enabled whenever a browser view is active; with
        // true, the view's OnUpdateWipeCommand for that id must agree as well.
        frame.SetCommandHandler(
            id, {[commands, run] {
                     if (std::optional<BrowserCommands> c = commands())
                         ((*c).*run)();
                 },
                 [guarded, id, wipeCommand] {
                     CDorvaneView* view = guarded ? ActiveView(*guarded) : nullptr;
                     return view != nullptr && (!wipeCommand || view->OnUpdateWipeCommand(id));
                 },
                 {}});
    };
    // The three commands marked true start or configure a wipe and are tested by the view.
    add(res::ID_DELETE, &BrowserCommands::OnDelete, true);
    add(res::ID_CUSTOM_DELETE, &BrowserCommands::OnCustomDelete, true);
    add(res::ID_SELECT_DELETE_TYPE, &BrowserCommands::OnSelectDeleteType, true);
    add(res::ID_FIND_FILES, &BrowserCommands::OnFindFiles, false);
    add(res::ID_CHOOSE_LOG, &BrowserCommands::OnChooseLog, false);
    add(res::ID_VIEW_LOG, &BrowserCommands::OnViewLog, false);
    add(res::ID_CLEAR_LOG, &BrowserCommands::OnClearLog, false);
    add(res::ID_WIPE_FREE_SPACE, &BrowserCommands::OnWipeFreeSpace, true);
    add(res::ID_WIPE_DRIVE, &BrowserCommands::OnWipeDrive, true);
    add(res::ID_DISK_VIEWER, &BrowserCommands::OnDiskViewer, false);
    add(res::ID_HELP_INDEX, &BrowserCommands::OnHelp, false);

    // The view's own commands.
    const auto onView = [&frame, guarded](int id, std::function<void(CDorvaneView&)> run,
                                          std::function<bool(const CDorvaneView&)> enabled) {
        // An empty enabled function means any active view enables the command, as for Refresh.
        frame.SetCommandHandler(
            id, {[guarded, run] {
                     if (CDorvaneView* view = guarded ? ActiveView(*guarded) : nullptr)
                         run(*view);
                 },
                 [guarded, enabled] {
                     CDorvaneView* view = guarded ? ActiveView(*guarded) : nullptr;
                     return view != nullptr && (!enabled || enabled(*view));
                 },
                 {}});
    };
    onView(res::ID_REFRESH, [](CDorvaneView& view) { view.OnRefresh(); }, {});
    onView(
        res::ID_UP_ONE_LEVEL, [](CDorvaneView& view) { view.OnUp(); },
        [](const CDorvaneView& view) { return view.OnUpdateUp(); });
    // The entry of the current view style carries the radio mark.
    for (const int style : {res::ID_VIEW_ICONIC, res::ID_VIEW_REPORT, res::ID_VIEW_LIST})
        frame.SetCommandHandler(
            style, {[guarded, style] {
                        if (CDorvaneView* view = guarded ? ActiveView(*guarded) : nullptr)
                            view->OnViewStyle(style);
                    },
                    [guarded] { return guarded && ActiveView(*guarded) != nullptr; },
                    [guarded, style] {
                        const CDorvaneView* view = guarded ? ActiveView(*guarded) : nullptr;
                        // Marked when the view's current style is this id, so at most one of the
                        // three carries the mark.
                        return view != nullptr && view->ViewStyle() == style;
                    }});
    // About only needs the app: it runs whether or not a browser window is open.
    frame.SetCommandHandler(res::ID_APP_ABOUT, {[&app] { app.OnAppAbout(); }, {}, {}});
}
