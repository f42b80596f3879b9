#pragma once
// The failed copies of one recovery into the work folder, and those cut short because the work
// folder stopped taking writes, reported once: the first is shown when it happens, every later
// one is counted by its cause and summed up at the end of the run (the failed ones and the cut
// ones each in a message of their own). Without a run in force each is shown when it happens.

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
    // How many copies failed or were cut short in this run.
    int count() const { return count_; }

private:
    using Causes = std::vector<std::pair<QString, int>>;
    friend void reportCopyFailure(TCustomFile& file, const QString& message, const QString& cause);
    friend void reportCopyCut(TCustomFile& file, const QString& message, const QString& cause);
    void add(const QString& message, const QString& cause, Causes& later);

    TRecoveredCopyFailures* previous_;
    int count_ = 0;
    // Failures and cut copies after the first report: each cause with the number of files it
    // hit, in order met.
    Causes later_;
    Causes laterCut_;
};

// A copy of file failed: file.copyFailure becomes cause (a short text without names or
// numbers of this file, translated), and message (the full, translated text naming the file)
// is shown now, or counted by the run in force.
void reportCopyFailure(TCustomFile& file, const QString& message, const QString& cause);

// The copy of file holds only its start: the work folder stopped taking writes (cause, the
// system's reason). The copy is kept and file.copyFailure stays empty, so that it is saved as
// it is; message (the full, translated text naming the file) is shown now, or counted by the
// run in force.
void reportCopyCut(TCustomFile& file, const QString& message, const QString& cause);
