#pragma once
// The outcome of a pass or of a whole wipe. Only Done means that everything was written and
// flushed; a failed or stopped wipe must not be treated as wiped.

#include <QString>

enum class PassStatus { Done, Failed, Stopped };

struct PassResult {
    PassStatus status = PassStatus::Done;
    QString error;  // why it failed, for the user

    bool done() const { return status == PassStatus::Done; }
    static PassResult failed(QString why) { return {PassStatus::Failed, std::move(why)}; }
    static PassResult stopped() { return {PassStatus::Stopped, QString()}; }
};
