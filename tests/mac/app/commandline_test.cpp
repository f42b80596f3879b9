// The program itself, started offscreen with a private configuration folder: which start it
// takes for each command line. Each run is ended once the start window is up.

#include "support/MacAppFixture.h"

#include <QDeadlineTimer>
#include <QProcess>

namespace {

QString runUntilReady(const QStringList& arguments, const QString& configHome) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", configHome);
    env.insert("LANGUAGE", "en");
    program.setProcessEnvironment(env);
    // waitForReadyRead waits on the current read channel, so this makes the loop below wake on
    // standard error, where the start lines are printed.
    program.setReadChannel(QProcess::StandardError);
    program.start(buildBin() + "/tembrixmac", arguments);
    EXPECT_TRUE(program.waitForStarted());
    QString errors;
    QDeadlineTimer deadline(120000);  // a guard against a hung program, not a speed check
    // The loop stops at the first of three events: the ready line has arrived, the deadline has
    // passed, or the program has exited. An early exit therefore returns at once with whatever
    // output was collected.
    while (!errors.contains("Ready - waiting for user activity") && !deadline.hasExpired() &&
           program.state() == QProcess::Running) {
        // Each wait lasts at most a second, so the deadline and the program's state are checked at
        // least once a second.
        program.waitForReadyRead(1000);
        errors += QString::fromUtf8(program.readAllStandardError());
    }
    program.terminate();
    program.waitForFinished();
    return errors;
}

// Keeps only the known start lines, in the order they were printed, and drops all other output.
// Each line must match in full, so the ready line needs its "tembrixmac: " prefix here.
QStringList startLines(const QString& errors) {
    QStringList lines;
    for (const QString& line : errors.split('\n'))
        if (line == "Starting in safe mode" || line == "Creating memory autorelease pool" ||
            line == "Setting exception handling mask" || line == "Setting delegate to app" ||
            line == "Loading Nib MainMenu" || line == "tembrixmac: splash closing" ||
            line == "tembrixmac: Ready - waiting for user activity")
            lines << line;
    return lines;
}

TEST(CommandLine, OnlyTheWholeSecondArgumentStartsInSafeMode) {
    const QStringList safe{"Starting in safe mode",
                           "tembrixmac: Ready - waiting for user activity"};
    const QStringList normal{
        "Creating memory autorelease pool", "Setting exception handling mask",
        "Setting delegate to app",          "Loading Nib MainMenu",
        "tembrixmac: splash closing",       "tembrixmac: Ready - waiting for user activity"};
    const struct {
        QStringList arguments;
        bool safeMode;
    } cases[] = {
        {{"-safe"}, true},           {{}, false},         {{"-Safe"}, false},
        {{"-safe", "-safe"}, false}, {{"--safe"}, false},
    };
    // All five runs share this one configuration folder.
    QTemporaryDir config;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(startLines(runUntilReady(c.arguments, config.path())),
                  c.safeMode ? safe : normal);
    }
}

}  // namespace
