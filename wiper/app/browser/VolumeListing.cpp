/*
 * Keeps at most one look at the removable volumes running off the GUI thread. Request starts a
 * look or marks one as due. Arrived hands the result to apply, starts the due look, and only then
 * runs the callbacks that waited for the finished look.
 */
#include "wiper/app/browser/VolumeListing.h"

#include <utility>

#include "platform/qt/OffGuiThread.h"

platform::RemovableVolumes ListRemovableVolumes() {
    return platform::RemovableVolumes::current();
}

VolumeListing::VolumeListing(Source source, Apply apply, QObject* parent)
    : QObject(parent), m_fnApply(std::move(apply)) {
    SetSource(std::move(source));
}

void VolumeListing::SetSource(Source source) {
    // An empty source falls back to ListRemovableVolumes.
    m_fnSource = source ? std::move(source) : Source(ListRemovableVolumes);
}

void VolumeListing::Request(std::function<void()> then) {
    if (!m_bRunning) {
        if (then)
            m_current.push_back(std::move(then));
        StartLook();
        return;
    }
    // The running look may have started before this call, so a further look is marked due and this
    // callback waits for it.
    m_bAgain = true;
    if (then)
        m_next.push_back(std::move(then));
}

void VolumeListing::StartLook() {
    m_bRunning = true;
    platform::StartOffGuiThread<platform::RemovableVolumes>(
        this, m_fnSource, [this](platform::RemovableVolumes volumes, std::exception_ptr failure) {
            // A look that failed lists nothing new: the windows keep what they show.
            Arrived(failure ? std::nullopt : std::make_optional(std::move(volumes)));
        });
}

void VolumeListing::Arrived(std::optional<platform::RemovableVolumes> volumes) {
    m_bRunning = false;
    if (volumes && m_fnApply)
        m_fnApply(*volumes);
    // The moved-from vector is cleared so that it is empty again before it is reused.
    std::vector<std::function<void()>> waiting = std::move(m_current);
    m_current.clear();
    if (m_bAgain) {
        m_bAgain = false;
        m_current = std::move(m_next);
        m_next.clear();
        StartLook();
    }
    for (std::function<void()>& then : waiting)
        then();
}
