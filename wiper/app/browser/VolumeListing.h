#pragma once
// The mounted removable volumes for the windows. ListRemovableVolumes looks at once, on the
// calling thread (the checks right before a format or a wipe, the wipe's worker).
// VolumeListing is the windows' listing: the look runs on a thread of its own (a look at the
// machine's mounts and media may take a moment) and its result is handed to the owner on the GUI
// thread when it arrives; nothing waits for it, and the windows show what they have meanwhile.
// A request while a look runs is served by another look that starts when that one ends, so that
// what arrives is never older than the request; requests meanwhile share that look. An owner
// gone before the look ends gets nothing.
//
// ListRemovableVolumes: any thread. VolumeListing: GUI thread; its source runs on the look's
// thread and may use only what is safe on any thread.

#include <QObject>

#include <functional>
#include <optional>
#include <vector>

#include "platform/devices/RemovableVolumes.h"

// The volumes now, looked at on the calling thread.
platform::RemovableVolumes ListRemovableVolumes();

class VolumeListing : public QObject {
public:
    using Source = std::function<platform::RemovableVolumes()>;
    using Apply = std::function<void(const platform::RemovableVolumes&)>;

    // source: the look (none: ListRemovableVolumes); apply: what the owner does with the volumes
    // when they arrive, on the GUI thread.
    VolumeListing(Source source, Apply apply, QObject* parent = nullptr);

    void SetSource(Source source);
    // Asks for the volumes; then runs after apply has had a look that started after this call.
    void Request(std::function<void()> then = {});
    // A look runs or is due.
    bool Busy() const { return m_bRunning; }

private:
    void StartLook();
    // The volumes of the look that ended; none when it failed.
    void Arrived(std::optional<platform::RemovableVolumes> volumes);

    Source m_fnSource;
    Apply m_fnApply;
    bool m_bRunning = false;
    bool m_bAgain = false;
    std::vector<std::function<void()>> m_current;  // waiting for the running look
    std::vector<std::function<void()>> m_next;     // waiting for the look after it
};
