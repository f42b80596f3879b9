#pragma once
// The failed copies of one recovery into the work folder, reported once: the first failure is
// shown when it happens, every later one is counted by its cause and summed up in one message
// at the end of the run. Without a run in force each failure is shown when it happens.

#include <QString>
#include <utility>
#include <vector>

class TCustomFile;

class TRecoveredCopyFailures {
public:
    // Puts this collector in force until it ends (runs do not nest; the previous one returns).
    TRecoveredCopyFailures();
    ~TRecoveredCopyFailures();
    TRecoveredCopyFailures(const TRecoveredCopyFailures&) = delete;
    TRecoveredCopyFailures& operator=(const TRecoveredCopyFailures&) = delete;

    // Shows the summary of the failures after the first one, when there are any.
    void finish();
    // How many copies failed in this run.
    int count() const { return count_; }

private:
    friend void reportCopyFailure(TCustomFile& file, const QString& message, const QString& cause);
    void add(const QString& message, const QString& cause);

    TRecoveredCopyFailures* previous_;
    int count_ = 0;
    // Failures after the first: each cause with the number of files it hit, in order met.
    std::vector<std::pair<QString, int>> later_;
};

// A copy of file failed: file.copyFailure becomes cause (a short text without names or
// numbers of this file, translated), and message (the full, translated text naming the file)
// is shown now, or counted by the run in force.
void reportCopyFailure(TCustomFile& file, const QString& message, const QString& cause);
