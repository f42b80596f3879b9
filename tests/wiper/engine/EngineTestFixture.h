#pragma once
// What the engine's unit tests share: a profile in a temporary folder, this run's method choice,
// a recording host and a card folder ("card" in the temporary folder, listed as the one mounted
// removable volume); every message box is recorded (from any thread) and answered OK.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "WipeEngineTestSupport.h"
#include "platform/desktop/IniProfile.h"
#include "platform/desktop/Prompt.h"
#include "wiper/engine/CWipeEngine.h"

// Waits until the engine's worker has ended.
inline void waitForEnd(const CWipeEngine& engine) {
    while (engine.IsRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class EngineTestFixture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        profile_ = std::make_unique<platform::IniProfile>(dir_.filePath("profile.ini"));
        root_ = dir_.filePath("card");
        ASSERT_TRUE(QDir().mkpath(root_));
    }
    // An engine on the profile and the host, started at time 1000.
    std::unique_ptr<CWipeEngine> makeEngine() {
        auto made = std::make_unique<CWipeEngine>(*profile_, session_);
        made->SetHost(&host_);
        made->SetClock([] { return std::uint64_t{1000}; });
        listCard(*made);
        return made;
    }
    // The card folder as the mounted removable volume the engine knows.
    void listCard(CWipeEngine& engine) const {
        platform::RemovableVolume card;
        card.source = "/dev/made-up-card";
        card.mountPoint = QFile::encodeName(root_).toStdString();
        engine.SetVolumeSource([card] { return platform::RemovableVolumes({card}); });
        engine.SetMediumCheck([](const QString&) { return QString(); });
    }

    QTemporaryDir dir_;
    std::unique_ptr<platform::IniProfile> profile_;
    SessionMethod session_;
    QString root_;
    FakeHost host_;
    std::mutex messagesMutex_;
    QStringList messages_;
    platform::ScopedPromptHandler prompts_{[this](const platform::PromptRequest& request) {
        const std::lock_guard lock(messagesMutex_);
        messages_ << request.text;
        return platform::PromptResult::Ok;
    }};
};
