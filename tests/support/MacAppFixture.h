#pragma once
// One application object per test process (the program's own, which shows escaped
// exceptions), a private configuration folder for the user defaults, the program folder of
// the build (strings tables, help page, splash picture), and every alert and log line
// recorded instead of shown.

#include "mac/app/KEPController.h"
#include "mac/engine/AlertPanel.h"
#include "mac/engine/MacLog.h"

#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

class MacApp : public ::testing::Test {
protected:
    MacApp();
    ~MacApp() override;

    // A start as the main menu makes it (no splash), up to the start window.
    std::unique_ptr<KEPController> start();
    void useGerman();
    // Writes the user-defaults file with these lines under [General].
    void storeDefaults(const QByteArray& lines);
    QString defaultsFile() const;
    QStringList alertTitles() const;

    QTemporaryDir config;
    std::vector<AlertRequest> alerts;
    std::deque<int> answers;  // button index per alert; 0 when none is left
    QStringList log;

private:
    QByteArray oldConfigHome_;
    ScopedAlertHandler recordAlerts_;
    ScopedMacLogSink recordLog_;
};

inline QString buildBin() {
    return QStringLiteral(TEMBRIX_BINARY_DIR "/bin");
}
