#include "wiper/app/browser/VolumeListing.h"

#include "platform/qt/OffGuiThread.h"
#include "wiper/engine/WipeSlot.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// A look is being waited for on the GUI thread.
bool g_waiting = false;

}  // namespace

platform::RemovableVolumes ListRemovableVolumes() {
    const QCoreApplication* app = QCoreApplication::instance();
    // Off the GUI thread, inside a wait already, or while a wipe runs (its worker posts relists
    // of the windows that would change them under the caller's feet), the look is made here.
    if (app == nullptr || QThread::currentThread() != app->thread() || g_waiting ||
        WipeSlot::Busy())
        return platform::RemovableVolumes::current();
    g_waiting = true;
    std::optional<platform::RemovableVolumes> volumes =
        platform::RunOffGuiThread<platform::RemovableVolumes>(
            [] { return platform::RemovableVolumes::current(); }, nullptr,
            QEventLoop::ExcludeUserInputEvents);
    g_waiting = false;
    return volumes ? std::move(*volumes) : platform::RemovableVolumes{};
}
