/*
 * Fakes that stand in for the engine's user interface: FakeHost records each confirmation, output
 * line, command switch, summary and certificate, and makes a FakeProgress whenever the engine asks
 * for a progress window. FakeProgress records the texts, counts, positions and control states it
 * is sent, and guards its lists with its own mutex because the engine calls it from its worker
 * thread. The host copies its onFirstBlock and onShowControl into each window when it creates it,
 * so a test must set them before it starts the wipe. TrackedEngine sets a flag the test owns when
 * it is destroyed.
 */
#pragma once
// A host and a progress window for the deletion engine's tests (file and free-space wipes): they
// record what the engine shows, answer the confirmation as told, and may run a function at the
// first block written.

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <map>

#include "wiper/engine/CWipeEngine.h"
#include "wiper/engine/DriveProgressWindow.h"
#include "wiper/engine/WipeEngineHost.h"
#include "wiper/engine/methods/CRandomWrite.h"

class FakeProgress : public DriveProgressWindow {
public:
    void SetStatusTexts(const QString& passLine, const QString& status) override {
        const std::lock_guard lock(mutex);
        passLines << passLine;
        statusTexts << status;
    }
    void AddProgress(std::uint64_t bytes) override {
        // The callback is taken out under the lock but run after the lock is released, so it may
        // call back into this window (for example SetStatusTexts) without blocking on the same
        // non-recursive mutex.
        std::function<void()> first;
        {
            const std::lock_guard lock(mutex);
            progressed += bytes;
            // Setting fired means the callback runs at most once, even when several threads report
            // progress at the same time; later blocks only add to progressed.
            if (!fired)
                first = std::move(onFirstBlock);
            fired = true;
        }
        if (first)
            first();
    }
    void UpdateElapsedTime() override {}
    void SetByteRange(std::uint64_t bytes) override { range = bytes; }
    void SetCountText(const QString& text) override {
        const std::lock_guard lock(mutex);
        counts << text;
    }
    void EnableCancel(bool enable) override { cancelEnabled = enable; }
    void EndDialog() override { ++ended; }
    void ResetPosition() override { ++resets; }
    void SetStepRange(std::uint64_t steps) override { stepRange = steps; }
    void SetPosition(std::uint64_t position) override {
        const std::lock_guard lock(mutex);
        positions.push_back(position);
    }
    void ShowControl(int id, bool show) override {
        std::function<void()> first;
        {
            const std::lock_guard lock(mutex);
            shown[id] = show;
            // Moving the callback out and clearing it makes it run once, at the first ShowControl
            // call only, whatever id or state is passed then or later.
            first = std::move(onShowControl);
            onShowControl = nullptr;
        }
        if (first)
            first();
    }

    std::mutex mutex;
    std::function<void()> onFirstBlock;  // on the worker, at the first block written
    // On the worker, at the first control shown or hidden (a free-space fill is over and its
    // files not yet deleted).
    std::function<void()> onShowControl;
    bool fired = false;
    std::uint64_t progressed = 0;
    std::uint64_t range = 0;
    QStringList counts;
    QStringList passLines, statusTexts;
    std::atomic<bool> cancelEnabled = true;
    std::atomic<int> ended = 0;
    std::atomic<int> resets = 0;
    std::uint64_t stepRange = 0;
    std::vector<std::uint64_t> positions;
    std::map<int, bool> shown;
};

class FakeHost : public WipeEngineHost {
public:
    void ShowOutputLine(const QString& line) override {
        const std::lock_guard lock(mutex);
        lines << line;
    }
    void RefreshBrowser() override { ++refreshes; }
    void EnableWipeCommands(bool enable) override {
        const std::lock_guard lock(mutex);
        commands.push_back(enable);
    }
    bool ConfirmDelete(const CWipeMethod& method, std::uint64_t totalBytes,
                       const QStringList& paths) override {
        ++confirms;
        confirmedMethod = method.GetName();
        confirmedTotal = totalBytes;
        confirmedPaths = paths;
        // Only a CRandomWrite method updates randomPasses; for any other method it keeps the value
        // from an earlier confirmation, or 0.
        if (auto* random = dynamic_cast<const CRandomWrite*>(&method))
            randomPasses = random->GetRandomPasses();
        return answer;
    }
    std::unique_ptr<WipeProgressWindow> CreateProgressWindow(const QString& title,
                                                             WipeEngineLink* engineLink) override {
        progressTitle = title;
        link = engineLink;
        auto window = std::make_unique<FakeProgress>();
        // The engine owns the returned window, so this pointer is valid only while the engine
        // keeps it; a later CreateProgressWindow or CreateDriveProgressWindow call replaces it.
        progress = window.get();
        // The callback is copied when the window is made, so changing the host's onFirstBlock
        // afterwards does not reach a window that already exists.
        progress->onFirstBlock = onFirstBlock;
        return window;
    }
    void ShowSummary(const WipeSummary& shown) override { summary = shown; }
    std::unique_ptr<DriveProgressWindow> CreateDriveProgressWindow(
        const QString& title, WipeEngineLink* engineLink) override {
        progressTitle = title;
        link = engineLink;
        // The title and link are recorded before the failure, so a test can still check what the
        // engine asked for when no window is returned.
        if (failDriveWindow)
            return nullptr;
        auto window = std::make_unique<FakeProgress>();
        progress = window.get();
        progress->onFirstBlock = onFirstBlock;
        progress->onShowControl = onShowControl;
        return window;
    }
    void ShowDriveCertificate(const ReportData& data, bool titleFlag) override {
        certificate = data;
        certificateTitleFlag = titleFlag;
    }

    std::mutex mutex;
    bool answer = true;
    int confirms = 0;
    QString confirmedMethod;
    std::uint64_t confirmedTotal = 0;
    QStringList confirmedPaths;
    int randomPasses = 0;
    QString progressTitle;
    WipeEngineLink* link = nullptr;
    FakeProgress* progress = nullptr;
    std::function<void()> onFirstBlock;
    QStringList lines;
    std::atomic<int> refreshes = 0;
    std::vector<bool> commands;
    std::optional<WipeSummary> summary;
    std::function<void()> onShowControl;
    bool failDriveWindow = false;
    std::optional<ReportData> certificate;
    bool certificateTitleFlag = false;
};

// An engine that tells when it is released.
class TrackedEngine : public CWipeEngine {
public:
    TrackedEngine(platform::Profile& profile, const SessionMethod& session,
                  std::atomic<bool>& released)
        : CWipeEngine(profile, session), released_(released) {}
    // The flag is a reference, so the test's atomic must outlive the engine.
    ~TrackedEngine() override { released_ = true; }

private:
    std::atomic<bool>& released_;
};
