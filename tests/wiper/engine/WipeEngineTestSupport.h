#pragma once
// A host and a progress window for the deletion engine's tests: they record what the engine
// shows, answer the confirmation as told, and may run a function at the first block written.

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "wiper/engine/CRandomWrite.h"
#include "wiper/engine/WipeEngineHost.h"
#include "wiper/engine/WipeProgressWindow.h"

class FakeProgress : public WipeProgressWindow {
public:
    void SetStatusTexts(const QString&, const QString&) override {}
    void AddProgress(std::uint64_t bytes) override {
        std::function<void()> first;
        {
            const std::lock_guard lock(mutex);
            progressed += bytes;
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

    std::mutex mutex;
    std::function<void()> onFirstBlock;  // on the worker, at the first block written
    bool fired = false;
    std::uint64_t progressed = 0;
    std::uint64_t range = 0;
    QStringList counts;
    std::atomic<bool> cancelEnabled = true;
    std::atomic<int> ended = 0;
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
        if (auto* random = dynamic_cast<const CRandomWrite*>(&method))
            randomPasses = random->GetRandomPasses();
        return answer;
    }
    std::unique_ptr<WipeProgressWindow> CreateProgressWindow(const QString& title,
                                                             WipeEngineLink* engineLink) override {
        progressTitle = title;
        link = engineLink;
        auto window = std::make_unique<FakeProgress>();
        progress = window.get();
        progress->onFirstBlock = onFirstBlock;
        return window;
    }
    void ShowSummary(const WipeSummary& shown) override { summary = shown; }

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
};
